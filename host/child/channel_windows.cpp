// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child's end of its channel on Windows: a handle of a pipe, which the parent let it
// inherit and named on its command line.
#include <windows.h>

#include "child/child.h"

namespace qor::host {
namespace {

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void PrepareChild() {
  // A crash must end this child at once, with its code, rather than wait at an error dialog
  // or in a debugger (Wine starts one).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheException);
}

bool WriteToParent(std::intptr_t channel, const std::string& bytes) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle, as the parent named it
  auto* parent = reinterpret_cast<HANDLE>(channel);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(parent, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &wrote,
                   nullptr) ||
        wrote == 0) {
      return false;
    }
    sent += wrote;
  }
  return true;
}

}  // namespace qor::host
