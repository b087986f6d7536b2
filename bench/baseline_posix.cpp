// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <pthread.h>
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for sigaction
#include <time.h>    // NOLINT(modernize-deprecated-headers): POSIX's, for clock_nanosleep

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "baseline.h"

namespace qor::bench {

void BareYield() { sched_yield(); }

// Written out again rather than calling the library's pause: the baseline is the code a host
// would write for itself.
void BareSleep(int milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void RestartingRelativeSleep200() {
  // libstdc++'s sleep_for resumes nanosleep with the time remaining, which loses whatever
  // each interruption costs; a typical host loop does the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

namespace {
void Ignore(int) {}
}  // namespace

double TimeUnderSignalStorm(void (*wait)(), int period_us) {
  struct sigaction action {};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR2, &action, &previous);

  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  pthread_t handle{};
  double took_ms = 0;
  std::thread waiter([&] {
    handle = pthread_self();
    started = true;
    const auto start = std::chrono::steady_clock::now();
    wait();
    took_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    done = true;
  });
  while (!started) std::this_thread::yield();
  while (!done) {
    pthread_kill(handle, SIGUSR2);
    std::this_thread::sleep_for(std::chrono::microseconds(period_us));
  }
  waiter.join();
  sigaction(SIGUSR2, &previous, nullptr);
  return took_ms;
}

const char* BaselineNames() { return "sched_yield, absolute clock_nanosleep"; }

const char* FloorName() { return "sched_yield, malloc and free"; }

const char* FloorTarget() { return "ratio <= 1.03"; }

}  // namespace qor::bench
