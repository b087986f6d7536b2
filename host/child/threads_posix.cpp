// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Threads on POSIX, with small stacks.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "child/child.h"

namespace qor::host {
namespace {

void* RunBody(void* argument) {
  auto& thread = *static_cast<Thread*>(argument);
  thread.body(thread.argument);
  return nullptr;
}

}  // namespace

bool StartThread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Enough for the calls and the clock, whatever the system's minimum (128 KiB on aarch64).
  (void)pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
  pthread_t handle{};
  const bool started = pthread_create(&handle, &attributes, RunBody, &thread) == 0;
  pthread_attr_destroy(&attributes);
  if (started) thread.handle = static_cast<std::uintptr_t>(handle);
  return started;
}

void JoinThread(Thread& thread) {
  (void)pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
}

}  // namespace qor::host
