// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Call mode's side in the child: the calls that prove the file, then the user's commands,
// each answer sent to the parent as its call ends.
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "child/child.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Calls(const ToParent& parent, Function function, const Job& job) {
  for (std::size_t i = 0; i < std::size(steps::kWarmUps); ++i) {
    parent.Step(Step::kWarmUp, i);
    ReleaseAnswer(function(steps::kWarmUps[i]));
  }
  parent.Proven();
  for (std::size_t i = 0; i < job.arguments.size(); ++i) {
    parent.Step(Step::kCall, i);
    const Clock::time_point called = Clock::now();
    char* answer = function(job.arguments[i].c_str());
    parent.Answer(i, answer, MillisecondsSince(called));
    ReleaseAnswer(answer);
  }
}

}  // namespace

int RunCallsJob(const ToParent& parent, const Job& job) { return InChild(parent, job, Calls); }

}  // namespace qor::host
