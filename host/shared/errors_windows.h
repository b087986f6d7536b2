// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The system's words for what went wrong on Windows, for the plain words that qor-call gives.
#pragma once

#include <string>

namespace qor::host {

// GetLastError's code and the system's words for it ("error 193: ...").
// `subject` (a file's path) fills the place that the system's words leave for it ("%1 is not a
// valid Win32 application"); without one, the words say "it".
std::string LastErrorText(const std::string& subject = "");
// An exception's code, and what it means ("exception 0xC0000005, an access violation").
std::string ExceptionName(unsigned long code);

}  // namespace qor::host
