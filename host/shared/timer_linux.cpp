// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The timer on Linux, where a sleep never ends early.
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for nanosleep

#include "shared/timer.h"

namespace qor::host {

double EarlyByMs() { return 0; }

std::string TimerNote() { return ""; }

void SleepMs(int milliseconds) {
  struct timespec time {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000
  };
  while (nanosleep(&time, &time) != 0) {
  }
}

}  // namespace qor::host
