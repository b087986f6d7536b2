// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform.h"

namespace qor::host {
namespace {

bool lost = false;

void Write(std::FILE* stream, const char* format, std::va_list arguments) {
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) {
    lost = lost || stream == stdout;
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  (void)std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  if (!WriteText(stream, text) && stream == stdout) lost = true;
}

}  // namespace

// C's variadic form on purpose: the compiler checks every call's arguments against its format
// (output.h), which a parameter pack would not let it do.
void Print(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): see above
  std::va_list arguments;
  va_start(arguments, format);
  Write(stdout, format, arguments);
  va_end(arguments);
}

void PrintError(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): as Print
  std::va_list arguments;
  va_start(arguments, format);
  Write(stderr, format, arguments);
  va_end(arguments);
}

bool OutputFailed() { return lost; }

}  // namespace qor::host
