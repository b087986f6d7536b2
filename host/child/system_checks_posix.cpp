// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The checks that only POSIX has: the cancellation of a waiting thread.
#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "child/child.h"
#include "shared/check_ids.h"
#include "shared/timer.h"

namespace qor::host {

namespace {

// The most that the cancel may take to end the wait.
constexpr int kCancelledWait = steps::kCancelledWait;
constexpr double kCancelAtMost = 5000;

// The thread that is cancelled holds no object of its own that its unwinding would destroy:
// the command is made before it starts.
struct Waiter {
  Function function = nullptr;
  const char* command = nullptr;
  bool returned = false;
};

[[maybe_unused]] void* WaitLong(void* argument) {
  auto& waiter = *static_cast<Waiter*>(argument);
  char* answer = waiter.function(waiter.command);
  waiter.returned = true;
  ReleaseAnswer(answer);
  return nullptr;
}

}  // namespace

int SystemChecks(const ToParent& parent, Function function) {
  parent.Step(Step::kUnwinder);
#if defined(__SANITIZE_ADDRESS__)
  // Its sigaltstack interceptor fails its own check in a cancelled thread (google/sanitizers
  // #1010), whatever the library does; only a developer's build has it.
  (void)function;
  parent.NotRun(check_ids::kThreadsCancellation,
                "cancellation: AddressSanitizer's runtime cannot cancel a thread");
  return 0;
#else
  // glibc unwinds a cancelled thread with GCC's unwinder, which it loads on demand; without
  // it, cancelling any thread ends the process, the library's or not.
  void* unwinder = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
  if (unwinder == nullptr) {
    parent.NotRun(check_ids::kThreadsCancellation,
                  "cancellation: this system has no libgcc_s.so.1, without which glibc cannot "
                  "cancel any thread");
    return 0;
  }
  dlclose(unwinder);
  const std::string command = "wait=" + std::to_string(kCancelledWait);
  Waiter waiter{function, command.c_str()};
  pthread_attr_t attributes;
  pthread_t thread{};
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    (void)pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
    started = pthread_create(&thread, &attributes, WaitLong, &waiter) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    parent.Result(check_ids::kThreadsCancellation, false, "cancellation: cannot start a thread");
    return 1;
  }
  // A wait that the cancel did not end ends on its own, and the check then fails; a cancel
  // that the library turns into anything else ends the process.
  parent.Step(Step::kCancel);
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
                      "cancellation: a thread cancelled in a %d s wait ends as cancelled, "
                      "%.0f ms after the cancel",
                      kCancelledWait / 1000, took);
  const bool ok = result == PTHREAD_CANCELED && !waiter.returned && took < kCancelAtMost;
  parent.Result(check_ids::kThreadsCancellation, ok, line, {{"after_cancel", took, "ms"}});
  return ok ? 0 : 1;
#endif
}

}  // namespace qor::host
