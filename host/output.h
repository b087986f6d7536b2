// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Everything qor-call says goes through here, as UTF-8 text: the platform writes it to a
// Windows console as UTF-16, so that every character shows that the console's font has, and
// to a file or a pipe as the UTF-8 bytes themselves.
#pragma once

#include <cstddef>
#include <string>

namespace qor::host {

// printf's formats, to standard output and to standard error.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void PrintError(const char* format, ...);

// The report's width: it fits an 80-column console, Windows 7's default, without a line that
// fills the last column, which such a console follows with an empty one.
inline constexpr std::size_t kColumns = 79;

// `text` as a terminal may show it: every byte that is a control (but a line break or a tab)
// or no part of a UTF-8 character is written as \xNN, as the rules' table writes bytes, so
// that nothing of a file or of a library's answer reaches the terminal raw. All that the
// program prints goes through it.
std::string Shown(const std::string& text);

// `given` after `lead` (a label, as wide as its characters), as Shown() shows it, as lines of
// at most kColumns characters, broken at spaces, each ending in a line break: a line too long
// goes on `indent` spaces in; a line after its first keeps its own indentation, and goes on
// two spaces further in. A word longer than a line is cut where the line ends; `whole` (a
// path, spaces and all) stays whole wherever it appears, and so does a number with its unit
// ("10 ms").
std::string Wrapped(const std::string& lead, const std::string& given, std::size_t indent,
                    const std::string& whole = "");

// Whether something written to standard output was lost (a full disk, a closed pipe): a
// script that runs the program must learn that its answers were not written.
bool OutputFailed();

}  // namespace qor::host
