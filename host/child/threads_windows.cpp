// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Threads on Windows, with small stacks.
#include <windows.h>

#include <cstdint>

#include "child/child.h"

namespace qor::host {
namespace {

DWORD WINAPI RunBody(void* argument) {
  auto& thread = *static_cast<Thread*>(argument);
  thread.body(thread.argument);
  return 0;
}

}  // namespace

bool StartThread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  HANDLE handle = CreateThread(nullptr, SIZE_T{64} * 1024, RunBody, &thread,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  thread.handle = reinterpret_cast<std::uintptr_t>(handle);
  return handle != nullptr;
}

void JoinThread(Thread& thread) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): it was a handle before it was kept as a number
  auto* handle = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

}  // namespace qor::host
