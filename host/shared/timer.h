// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The system's timer, as both of qor-call's processes see it (timer_*.cpp): the child judges
// a call's time by it, the parent a call mode's answer and its own pauses.
#pragma once

#include <string>

namespace qor::host {

// How early a wait may end: the system timer's period in milliseconds, where the system lets
// a sleep end up to one period before its time (Windows), and 0 where it never ends early.
double EarlyByMs();
// What the timer means for short waits, for the report; empty where there is nothing to say.
std::string TimerNote();

void SleepMs(int milliseconds);

}  // namespace qor::host
