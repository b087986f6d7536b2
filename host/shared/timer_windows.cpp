// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The system timer on Windows, whose period a sleep may end early by.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shared/ntdll_windows.h"
#include "shared/timer.h"

namespace qor::host {
namespace {

// In 100 ns units: the coarsest, the finest and the current period of the system timer.
bool TimerResolution(ULONG& coarsest, ULONG& finest, ULONG& current) {
  using Query = LONG(WINAPI*)(PULONG, PULONG, PULONG);
  const auto query = FromNtdll<Query>("NtQueryTimerResolution");
  return query != nullptr && query(&coarsest, &finest, &current) == 0 && current != 0;
}

std::string Format(const char* format, double value) {
  char text[64];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

double EarlyByMs() {
  ULONG coarsest = 0, finest = 0, current = 0;
  // Without the figure, assume the default period of 15.625 ms.
  return TimerResolution(coarsest, finest, current) ? current / 10000.0 : 15.625;
}

std::string TimerNote() {
  ULONG coarsest = 0, finest = 0, current = 0;
  if (!TimerResolution(coarsest, finest, current)) {
    return "the timer's period is unknown here; the check allows 15.625 ms, its default";
  }
  return Format("the system timer ticks every %.3f ms here (", current / 10000.0) +
         Format("%.3f", finest / 10000.0) + " to " +
         Format("%.3f ms possible). ", coarsest / 10000.0) +
         "A wait shorter than one tick can take up to a whole tick, and Sleep may end up to "
         "one tick early, unless the host raises the resolution for its own process "
         "(timeBeginPeriod)";
}

void SleepMs(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace qor::host
