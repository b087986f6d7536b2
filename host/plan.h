// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The parent's own table of the steps of a job, in the order that a sound child takes them:
// what each step is called in the report, how long it may take, which checks it may report
// and which every sound run reports. The child only names the step that it enters
// (shared/steps.h); the parent gives it its limit and words from here, and takes no record
// that does not belong to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shared/job.h"
#include "shared/steps.h"

namespace qor::host {

// How long any step that runs the library's code may take beyond its waits, before the
// library is taken to hang there: generous, for a loaded machine and an emulator, unless the
// user sets another (--patience).
inline constexpr long long kDefaultPatienceMs = 10000;

struct PlannedStep {
  Step step = Step::kLoad;
  std::size_t index = 0;
  std::string words;  // "its call of wait=5"
  long long limit_ms = 0;
  // The checks that it may report, and of those the ones that every sound run reports; an
  // identifier that ends in '.' stands for its family.
  std::vector<std::string> ids;
  std::vector<std::string> required;
  // Call mode: every sound run answers the user's command `index` here.
  bool answers = false;
  // The report's heading, and a note under it, before the step's first finding.
  std::string heading;
  std::string note;
};

struct Plan {
  std::vector<PlannedStep> steps;
  // The step after which a sound child says that the file is proven.
  std::size_t proof = 0;
};

Plan PlanOf(const Job& job, long long patience_ms);

// The check's steps that exist on one system only (plan_*.cpp), appended to `steps`.
void PlanSystemChecks(std::vector<PlannedStep>& steps, long long patience_ms);

// A limit in the report's words: "10 s", "1.5 s".
std::string Seconds(long long milliseconds);

}  // namespace qor::host
