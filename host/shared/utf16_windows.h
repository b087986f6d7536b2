// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call keeps its text in UTF-8 and meets Windows in UTF-16, at the wide ("W") functions,
// never through the ANSI code page, which loses every character it lacks. Windows' names may
// hold a surrogate without its pair, which no UTF-8 can; such a name is kept as the three bytes
// that the surrogate would be if it were a character (WTF-8), so that every name read from
// Windows reaches Windows again unchanged.
#pragma once

#include <string>
#include <string_view>

namespace qor::host {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace qor::host
