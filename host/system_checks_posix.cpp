// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The checks that only POSIX has: the cancellation of a waiting thread.
#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>

#include "platform.h"
#include "supervisor.h"

namespace qor::host {

namespace {

struct Waiter {
  Function function = nullptr;
  bool returned = false;
};

[[maybe_unused]] void* WaitLong(void* argument) {
  auto& waiter = *static_cast<Waiter*>(argument);
  char* answer = waiter.function("wait=10000");
  waiter.returned = true;
  ReleaseAnswer(answer);
  return nullptr;
}

}  // namespace

int SystemChecks(Function function, Report& report) {
#if defined(__SANITIZE_ADDRESS__)
  // Its sigaltstack interceptor fails its own check in a cancelled thread (google/sanitizers
  // #1010), whatever the library does; only a developer's build has it.
  (void)function;
  report.NotRun("threads.cancellation",
                "cancellation: AddressSanitizer's runtime cannot cancel a thread");
  return 0;
#else
  // glibc unwinds a cancelled thread with GCC's unwinder, which it loads on demand; without
  // it, cancelling any thread ends the process, the library's or not.
  report.Step("a later load of GCC's unwinder (libgcc_s.so.1) beside it", 10000);
  void* unwinder = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
  if (unwinder == nullptr) {
    report.NotRun("threads.cancellation",
                  "cancellation: this system has no libgcc_s.so.1, without which glibc cannot "
                  "cancel any thread");
    return 0;
  }
  dlclose(unwinder);
  Waiter waiter{function};
  pthread_attr_t attributes;
  pthread_t thread{};
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    (void)pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
    started = pthread_create(&thread, &attributes, WaitLong, &waiter) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    report.Result("threads.cancellation", false, "cancellation: cannot start a thread");
    return 1;
  }
  // The wait ends after 10 s of its own, and the check then fails; a cancel that the
  // library turns into anything else ends the process.
  report.Step("the cancellation of a thread in its call of wait=10000", 25000);
  SleepMs(100);
  const auto cancelled = std::chrono::steady_clock::now();
  pthread_cancel(thread);
  void* result = nullptr;
  pthread_join(thread, &result);
  const double took =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled)
          .count();
  char line[160];
  (void)std::snprintf(line, sizeof line,
                      "cancellation: a thread cancelled in a 10 s wait ends as cancelled, "
                      "%.0f ms after the cancel",
                      took);
  const bool ok = result == PTHREAD_CANCELED && !waiter.returned && took < 5000;
  report.Result("threads.cancellation", ok, line, {{"after_cancel", took, "ms"}});
  return ok ? 0 : 1;
#endif
}

}  // namespace qor::host
