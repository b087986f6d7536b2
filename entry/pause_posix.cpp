// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <sched.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for clock_nanosleep

#include <cerrno>

#include "pause.h"
#include "pause_posix.h"

namespace qor {

timespec DeadlineAfter(timespec now, std::int32_t wait) {
  timespec deadline = now;
  deadline.tv_sec += wait / 1000;
  deadline.tv_nsec += static_cast<long>(wait % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  return deadline;
}

void PauseThread(std::int32_t wait) {
  // A zero-length timed sleep still pays the kernel's timer slack (tens of microseconds);
  // a yield is what a zero wait means on Windows too.
  if (wait <= 0) {
    sched_yield();
    return;
  }
  // Sleeping until an absolute deadline makes a signal harmless: after the handler runs the
  // sleep resumes towards the same instant, so the wait neither shortens nor drifts.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec deadline = DeadlineAfter(now, wait);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace qor
