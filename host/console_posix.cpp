// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The console on POSIX: text goes out as its bytes, and a terminal outlives the program.
#include <cstdio>

#include "system.h"

namespace qor::host {

bool WriteText(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// A terminal stays open after a program ends.
bool InOwnConsoleWindow() { return false; }

}  // namespace qor::host
