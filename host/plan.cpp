// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "plan.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "command/command.h"
#include "shared/check_ids.h"
#include "shared/timer.h"

namespace qor::host {
namespace {

// Steps go into the plan in the order of the calls to Add, and PlanCheck or PlanCalls makes those
// calls for one kind of job before PlanExit closes the list. The patience given to PlanOf is part
// of every limit set here.
struct Planner {
  Plan plan;
  long long patience;

  // The reference returned points into the vector, so it holds only until the next step is
  // appended; callers finish with one step before they add another.
  PlannedStep& Add(Step step, std::size_t index, std::string words, long long waits = 0) {
    PlannedStep planned;
    planned.step = step;
    planned.index = index;
    planned.words = std::move(words);
    // A negative wait counts as none, so a limit is never below the patience: a wait of 500 with a
    // patience of 10000 gives 10500.
    planned.limit_ms = std::max(0LL, waits) + patience;
    plan.steps.push_back(std::move(planned));
    return plan.steps.back();
  }

  void Loading() {
    Add(Step::kLoad, 0, "its load");
    Add(Step::kLookup, 0, "the lookup of QOR_Function");
  }

  // Marks the step added last, so at least one must exist: on an empty plan the subtraction would
  // wrap round.
  void Prove() { plan.proof = plan.steps.size() - 1; }
};

// Each finding that a step gives, which every sound run gives.
void Gives(PlannedStep& step, const std::string& id) {
  step.ids.push_back(id);
  step.required.push_back(id);
}

void PlanCheck(Planner& planner) {
  using namespace steps;  // NOLINT(google-build-using-namespace): the check's own figures
  planner.Add(Step::kVersion, 0, "the reading of its version resource");
  planner.Loading();
  // The last step here is the lookup, so the load's finding is due only once the function has been
  // looked up.
  Gives(planner.plan.steps.back(), check_ids::kLibraryLoad);
  bool first = true;
  for (std::size_t i = 0; i < std::size(kCommandRules); ++i) {
    const CommandRule& rule = kCommandRules[i];
    if (!Checked(rule)) continue;
    // The index is the rule's place in kCommandRules, counting the rules skipped above.
    PlannedStep& call =
        planner.Add(Step::kCommand, i, std::string("its call of ") + rule.source, rule.wait);
    if (first) call.heading = "Commands";
    first = false;
    Gives(call, check_ids::CommandId(rule));
  }
  PlannedStep& draw = planner.Add(
      Step::kDraw, 0, "its call of wait=random (seeded, one draw predicted)", kMostSeededDraw);
  Gives(draw, check_ids::kRandomSeededDraw);
  // Allowed but not required: a sound run may leave this finding out.
  draw.ids.emplace_back(check_ids::kRandomDrawsOnce);
  for (std::size_t i = 0; i < std::size(kRounds); ++i) {
    const Round round = kRounds[i];
    // The calls' waits add up, so 20 calls of wait=50 would allow 1000 ms beyond the patience.
    PlannedStep& timed = planner.Add(Step::kRound, i,
                                     "its calls of wait=" + std::to_string(round.wait) + " (" +
                                         std::to_string(round.calls) + " of them)",
                                     static_cast<long long>(round.wait) * round.calls);
    if (i == 0) {
      timed.heading = "Timing (milliseconds: shortest, median and longest call, over the calls)";
      if (const std::string note = TimerNote(); !note.empty()) timed.note = note + ".";
    }
    Gives(timed, check_ids::TimingId(round.wait));
  }
  // The threads wait at the same time, so the limit counts the wait once, however many they are.
  PlannedStep& together = planner.Add(Step::kThreads, 0,
                                      std::to_string(kThreads) + " threads' calls of wait=" +
                                          std::to_string(kTogetherWait) + " at once",
                                      kTogetherWait);
  together.heading = "Threads";
  Gives(together, check_ids::kThreadsTogether);
  PlanSystemChecks(planner.plan.steps, planner.patience);
  planner.Add(Step::kUnload, 0, "its unload");
  planner.Prove();
  // Add puts the patience on top of the five given here, so each round may take six times it: 60 s
  // at the default of 10000 ms.
  for (std::size_t round = 0; round < kCycleRounds; ++round) {
    // An emulated loader takes a few milliseconds a cycle.
    PlannedStep& cycles =
        planner.Add(Step::kCycles, round, "its cycles of load, call of wait=0 and unload",
                    5 * planner.patience);
    if (round == 0) {
      cycles.heading = "Loading and unloading";
      Gives(cycles, check_ids::kCyclesLoadUnload);
    } else {
      // Only the first round must report this check; later rounds may report it again.
      cycles.ids.emplace_back(check_ids::kCyclesLoadUnload);
    }
    // The resources that the cycles count come with the last round's figures.
    cycles.ids.emplace_back(check_ids::kCyclesFamily);
  }
}

void PlanCalls(Planner& planner, const std::vector<std::string>& commands) {
  planner.Loading();
  for (std::size_t i = 0; i < std::size(steps::kWarmUps); ++i) {
    planner.Add(Step::kWarmUp, i, std::string("its call of ") + steps::kWarmUps[i]);
  }
  // Here the proof comes with the last warm-up, before any of the user's commands, while a check
  // is proven only after its unload.
  planner.Prove();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Each call may take the longest wait that its command can name, and the patience beyond.
    const long long wait = SelectWait(commands[i], [] { return 9999; });
    planner.Add(Step::kCall, i, "its call of " + commands[i], wait).answers = true;
  }
  planner.Add(Step::kUnload, 0, "its unload");
}

// What the program does once its job is done: the C runtime's end, and the library's, which
// may run a destructor of its own.
void PlanExit(Planner& planner) { planner.Add(Step::kExit, 0, "its exit"); }

}  // namespace

Plan PlanOf(const Job& job, long long patience_ms) {
  Planner planner{{}, patience_ms};
  if (job.kind == Job::Kind::kCheck) {
    // Any other kind of job takes its arguments as the commands to call.
    PlanCheck(planner);
  } else {
    PlanCalls(planner, job.arguments);
  }
  PlanExit(planner);
  return planner.plan;
}

// Whole seconds print without a decimal and the rest are rounded to one, so 10000 gives "10 s" but
// 1960 gives "2.0 s".
std::string Seconds(long long milliseconds) {
  char text[32];
  if (milliseconds % 1000 == 0) {
    (void)std::snprintf(text, sizeof text, "%lld s", milliseconds / 1000);
  } else {
    (void)std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000);
  }
  return text;
}

}  // namespace qor::host
