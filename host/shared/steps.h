// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The steps of a child's job and what each does, for both of qor-call's processes: the child
// takes them in this order and names each as it enters it; the parent, which knows the job,
// times each by its own table (plan.h) from the figures here, and believes no record that
// does not belong to the step that the child is in.
#pragma once

#include <cstddef>

#include "command/rules.h"

namespace qor::host {

// Each step: its name in code, and the letter that names it in a step's record. In the
// order of a sound run: the reading of the DLL's version resource, the load, the lookup of
// QOR_Function, call mode's two calls before the user's (a yield and a real wait), the
// check's calls of the rules' cases, its seeded draw, its timing rounds, its threads at once,
// on POSIX the load of GCC's unwinder and a thread's cancellation, the unload, the check's
// rounds of load cycles, call mode's calls of the user's commands, and the child's exit once
// its job is done.
#define QOR_STEPS(X) \
  X(kVersion, 'v')   \
  X(kLoad, 'l')      \
  X(kLookup, 'k')    \
  X(kWarmUp, 'w')    \
  X(kCommand, 'c')   \
  X(kDraw, 'd')      \
  X(kRound, 'r')     \
  X(kThreads, 't')   \
  X(kUnwinder, 'g')  \
  X(kCancel, 'x')    \
  X(kUnload, 'u')    \
  X(kCycles, 'y')    \
  X(kCall, 'a')      \
  X(kExit, 'e')

enum class Step : char {
#define QOR_STEP(name, letter) name = (letter),
  QOR_STEPS(QOR_STEP)
#undef QOR_STEP
};

inline constexpr Step kSteps[] = {
#define QOR_STEP(name, letter) Step::name,
    QOR_STEPS(QOR_STEP)
#undef QOR_STEP
};

namespace steps {

// Call mode's calls before the user's: each takes its own path through the library and the
// system, so a library that cannot take them has said so before the first answer.
inline constexpr const char* kWarmUps[] = {"wait=0", "wait=1"};

// The rules' cases that the check calls: those that the C library's generator does not
// decide (the seeded draw stands for those), up to a wait that takes a moment.
inline constexpr int kLongestCommandWait = 250;
inline constexpr bool Checked(const CommandRule& rule) {
  return rule.draw == kNoDraw && rule.wait <= kLongestCommandWait;
}

// The seeded draw: the child seeds the C library's generator so that its first draw is at
// most this many milliseconds.
inline constexpr int kMostSeededDraw = 40;

// The timing rounds: enough calls for a median, few enough for the whole to take seconds.
struct Round {
  int wait;
  int calls;
};
inline constexpr Round kRounds[] = {{0, 200}, {1, 100}, {10, 30}, {100, 10}};

// The threads that wait at once, and their wait.
inline constexpr std::size_t kThreads = 16;
inline constexpr int kTogetherWait = 300;

// The wait that a cancel ends, long enough that the cancel comes well inside it.
inline constexpr int kCancelledWait = 10000;

// The load cycles: rounds of cycles, past a Windows process's 1,088 TLS slots in all.
inline constexpr std::size_t kCycleRounds = 5;
inline constexpr std::size_t kCyclesPerRound = 220;

}  // namespace steps
}  // namespace qor::host
