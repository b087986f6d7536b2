// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Libraries that are qor but for one rule each, for one check of qor-call --check to catch
// alone: compiled once per rule, chosen by a definition.
//   QOR_BREAKS_DRAW:      wait=random draws a second number after the one that it waits;
//   QOR_BREAKS_THREADS:   lets one caller wait at a time;
//   QOR_BREAKS_NEGATIVE:  takes a negative wait for the longest one, as a cast to unsigned
//                         would;
//   QOR_BREAKS_NOTHING:   is sound, but its first load in a process takes 3 s, well within a
//                         step's limit;
//   QOR_BREAKS_RELOAD:    ends the process at its second load there;
//   QOR_BREAKS_SILENCE:   prints a line from its constructor, which the user must see once;
//   QOR_BREAKS_SIGNALS:   ends with the signal (on Windows, the exception) that "crash=N"
//                         names, so that each gets its own name;
//   QOR_BREAKS_NOTHING_TLS: is sound, and counts its calls in a thread_local, which a shared
//                         library reaches through the dynamic loader's own functions.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <unistd.h>
#endif

#include "call.h"
#include "pause.h"
#include "qor.h"

namespace {

// Whether this is the process's first load of the library: a mark in its environment, set
// once, outlives each load, and takes nothing that a load cycle could be seen to keep.
[[maybe_unused]] bool FirstLoad() {
#if defined(_WIN32)
  char seen[4];
  if (GetEnvironmentVariableA("QOR_TEST_LOADED", seen, sizeof seen) != 0) return false;
  (void)SetEnvironmentVariableA("QOR_TEST_LOADED", "1");
#else
  if (std::getenv("QOR_TEST_LOADED") != nullptr) return false;
  (void)setenv("QOR_TEST_LOADED", "1", 1);
#endif
  return true;
}

#if defined(QOR_BREAKS_NOTHING)
__attribute__((constructor)) void LoadSlowly() {
  if (FirstLoad()) qor::PauseThread(3000);
}
#elif defined(QOR_BREAKS_RELOAD)
__attribute__((constructor)) void EndAtSecondLoad() {
  if (FirstLoad()) return;
#  if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), 3);
#  else
  _exit(3);
#  endif
}
#elif defined(QOR_BREAKS_SILENCE)
__attribute__((constructor)) void Greet() {
  (void)std::fputs("constructed qor\n", stdout);
  (void)std::fflush(stdout);
}
#endif

#if defined(QOR_BREAKS_THREADS) && defined(_WIN32)
// Not std::mutex, whose MinGW build needs a DLL of its own.
SRWLOCK one_at_a_time = SRWLOCK_INIT;
struct OneAtATime {
  OneAtATime() { AcquireSRWLockExclusive(&one_at_a_time); }
  ~OneAtATime() { ReleaseSRWLockExclusive(&one_at_a_time); }
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;
};
#elif defined(QOR_BREAKS_THREADS)
std::mutex one_at_a_time;
struct OneAtATime {
  std::lock_guard<std::mutex> lock{one_at_a_time};
};
#endif

void Pause(std::int32_t wait) {
#if defined(QOR_BREAKS_NEGATIVE)
  if (wait < 0) wait = std::numeric_limits<std::int32_t>::max();
#endif
  qor::PauseThread(wait);
}

}  // namespace

#if defined(QOR_BREAKS_NOTHING_TLS)
thread_local unsigned calls_here = 0;
#endif

extern "C" char* QOR_Function(const char* command) {
#if defined(QOR_BREAKS_NOTHING_TLS)
  ++calls_here;
#endif
#if defined(QOR_BREAKS_SIGNALS)
  if (command != nullptr && std::strncmp(command, "crash=", 6) == 0) {
    const unsigned long code = std::strtoul(command + 6, nullptr, 0);
#  if defined(_WIN32)
    RaiseException(static_cast<DWORD>(code), EXCEPTION_NONCONTINUABLE, 0, nullptr);
#  else
    (void)std::raise(static_cast<int>(code));
#  endif
  }
#endif
#if defined(QOR_BREAKS_THREADS)
  const OneAtATime lock;
#endif
  char* answer = qor::Call(command, Pause);
#if defined(QOR_BREAKS_DRAW)
  const char* equals = command != nullptr ? std::strchr(command, '=') : nullptr;
  if (equals != nullptr && std::strcmp(equals + 1, "random") == 0) (void)std::rand();
#endif
  return answer;
}
