// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Everything qor-call says goes through here, as UTF-8 text: the platform writes it to a
// Windows console as UTF-16, so that every character shows that the console's font has, and
// to a file or a pipe as the UTF-8 bytes themselves.
#pragma once

namespace qor::host {

// printf's formats, to standard output and to standard error.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void PrintError(const char* format, ...);

// Whether something written to standard output was lost (a full disk, a closed pipe): a
// script that runs the program must learn that its answers were not written.
bool OutputFailed();

}  // namespace qor::host
