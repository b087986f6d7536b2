// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What a host would do without qor, for the benchmarks to compare against, and the one
// measurement that only some systems can make. One definition per operating system.
#pragma once

namespace qor::bench {

// The bare yield a wait of 0 stands for.
void BareYield();

// The bare sleep a positive wait stands for, in milliseconds.
void BareSleep(int milliseconds);

// Runs `wait` on a thread that receives a signal every `period_us` microseconds meanwhile,
// and returns how long `wait` took in milliseconds; negative where there are no signals.
double TimeUnderSignalStorm(void (*wait)(), int period_us);

// The bare call a host would otherwise make under the same storm: a relative sleep that is
// started again after every interruption.
void RestartingRelativeSleep200();

// What this system's baseline calls are, for the report.
const char* BaselineNames();

// How the floor of a zero wait (the yield and one block of the answer's size) is made here,
// and how close to it a call is meant to come.
const char* FloorName();
const char* FloorTarget();

}  // namespace qor::bench
