// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <string>

#include "shared/errors_windows.h"
#include "shared/utf16_windows.h"

namespace qor::host {

// Puts Windows error and exception codes into words for people. LastErrorText reads the thread's
// last error before it does anything else, since a later system call may replace it; a caller must
// likewise ask before making another call. ExceptionName works only from the code it is given.
std::string LastErrorText(const std::string& subject) {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length != 0 ? Narrow({text, length}) : "";
  // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate the text, so it is freed here, once
  // Narrow has made its own string of it. After a failure the pointer is still null, which
  // LocalFree accepts.
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // Taken without its inserts, the text keeps their places as they are.
  for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at)) {
    const std::string filled = subject.empty() ? "it" : subject;
    message.replace(at, 2, filled);
    // The search goes on after the filled-in words: a subject that itself holds "%1" would
    // otherwise be filled again without end.
    at += filled.size();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

std::string ExceptionName(unsigned long code) {
  struct Name {
    unsigned long code;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {EXCEPTION_ACCESS_VIOLATION, "an access violation"},
      {EXCEPTION_ILLEGAL_INSTRUCTION, "an illegal instruction"},
      {EXCEPTION_PRIV_INSTRUCTION, "a privileged instruction"},
      {EXCEPTION_STACK_OVERFLOW, "a stack overflow"},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, "a division by zero"},
      {EXCEPTION_BREAKPOINT, "a breakpoint"},
      {EXCEPTION_IN_PAGE_ERROR, "a page that could not be read in"},
      {EXCEPTION_DATATYPE_MISALIGNMENT, "a misaligned access"},
      {0xC0000409, "a stack buffer overrun"},
      {0xC0000374, "a damaged heap"},
  };
  char text[64];
  (void)std::snprintf(text, sizeof text, "exception 0x%08lX", code);
  // A code outside the table still gets its number, without a meaning.
  for (const Name& known : kNames) {
    if (known.code == code) return std::string(text) + ", " + known.name;
  }
  return text;
}

}  // namespace qor::host
