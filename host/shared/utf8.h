// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The one reader of UTF-8 that qor-call has, for both of its processes: what the terminal is
// shown, what the JSON document holds and what Windows is handed all ask it where a character
// ends, so that the three can never disagree on which bytes are text.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor::host {

// The length of the character that starts at `at`, with its code point in `code` when given;
// 0 where the bytes there are none: a stray continuation byte, an overlong form, a value past
// U+10FFFF, a character cut short, and a surrogate, unless `surrogates` allows one (WTF-8,
// which keeps the unpaired surrogates of Windows' names).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code = nullptr,
                       bool surrogates = false);

}  // namespace qor::host
