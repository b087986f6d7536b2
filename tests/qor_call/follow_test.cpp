// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The parent's reading of the child's records: a sound run of each job is taken whole, and
// each way that a record can come where no sound child sends it is caught, with what the
// parent then says. The records are those that a child would send, written here by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "follow.h"
#include "plan.h"
#include "shared/check_ids.h"

namespace qor::host {
namespace {

using protocol::Kind;
using protocol::Record;
using Records = std::vector<Record>;

Record StepRecord(Step step, std::size_t index = 0) {
  return {static_cast<char>(Kind::kStep), protocol::StepText(step, index)};
}
Record ResultRecord(const std::string& id) {
  return {static_cast<char>(Kind::kResult), protocol::ResultText({id, true, true, "held", {}})};
}
Record Plain(Kind kind, const std::string& text = "") { return {static_cast<char>(kind), text}; }
Record AnswerRecord(std::size_t index) {
  return {static_cast<char>(Kind::kAnswer), protocol::AnswerText(index, "Result=0", 0)};
}

const Job kCheck{Job::Kind::kCheck, "./libqor.so", {}};
const Job kCalls{Job::Kind::kCalls, "./libqor.so", {"wait=5", "k=abc"}};

// What a sound child sends in a job: each step of the plan, the results that every sound run
// gives there, the proof after the step that the plan names, and an answer in each call.
Records Sound(const Job& job) {
  const Plan plan = PlanOf(job, 10000);
  Records records;
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const PlannedStep& step = plan.steps[i];
    // Where the unwinder loads, the cancellation runs in a step of its own.
    if (step.step == Step::kCancel) continue;
    records.push_back(StepRecord(step.step, step.index));
    if (step.step == Step::kVersion) records.push_back(Plain(Kind::kVersion, "1.0.0.0"));
    for (const std::string& id : step.required) records.push_back(ResultRecord(id));
    if (step.answers) records.push_back(AnswerRecord(step.index));
    if (i == plan.proof) records.push_back(Plain(Kind::kProven));
    // The resources' figures come with the last round of cycles.
    if (step.step == Step::kCycles && step.index + 1 == steps::kCycleRounds) {
      records.push_back(ResultRecord(std::string(check_ids::kCyclesFamily) + "heap"));
    }
  }
  return records;
}

// The first record of `kind` (a step's: of that step) in `records`.
Records::iterator Where(Records& records, Kind kind, Step step = Step::kLoad) {
  const auto found = std::find_if(records.begin(), records.end(), [&](const Record& record) {
    return record.kind == static_cast<char>(kind) &&
           (kind != Kind::kStep || record.text[0] == static_cast<char>(step));
  });
  EXPECT_NE(found, records.end()) << "no such record";
  return found;
}

class Collected : public Listener {
 public:
  int findings = 0;
  void OnFinding(const Finding& /*finding*/) override { ++findings; }
};

struct Case {
  const char* what;
  const Job* job;
  std::function<void(Records&)> change;
  const char* said;  // the start of what the parent says, or "" for a run that holds
  bool taken_whole;  // every record belongs, and all that a sound run sends came
};

void PrintTo(const Case& given, std::ostream* out) { *out << given.what; }

// Follows the records until one does not belong; what the parent said of it, or of what
// never came.
std::string Follow(const Job& job, const Records& records, Outcome& outcome) {
  const Plan plan = PlanOf(job, 10000);
  Collected listener;
  Follower follower(plan, listener, outcome);
  for (const Record& record : records) {
    std::string said = follower.Take(record);
    if (!said.empty()) return said;
  }
  return outcome.proven ? follower.Missing() : "not proven";
}

const Case kCases[] = {
    {"a sound check", &kCheck, [](Records&) {}, "", true},
    {"a sound run of calls", &kCalls, [](Records&) {}, "", true},
    {"a record before the first step", &kCheck,
     [](Records& r) { r.insert(r.begin(), ResultRecord(check_ids::kLibraryLoad)); },
     "a record before its first step", false},
    {"the load after the lookup", &kCheck,
     [](Records& r) { r.insert(Where(r, Kind::kStep, Step::kRound), StepRecord(Step::kLoad)); },
     "a step out of its order after its call of", false},
    {"a step taken twice", &kCheck,
     [](Records& r) {
       const auto round = Where(r, Kind::kStep, Step::kRound);
       const Record again = *round;
       r.insert(round + 2, again);
     },
     "a step out of its order after its calls of wait=0", false},
    {"a step past the proof before it", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kThreads), StepRecord(Step::kCycles, 0));
     },
     "a step out of its order", false},
    {"a step that no job has", &kCheck,
     [](Records& r) { r.insert(r.begin() + 1, Plain(Kind::kStep, "?0")); }, "a step of no job's",
     false},
    {"a second proof", &kCheck,
     [](Records& r) { r.insert(Where(r, Kind::kProven) + 1, Plain(Kind::kProven)); },
     "a second proof", false},
    {"a proof before a check's result", &kCheck,
     [](Records& r) { r.erase(Where(r, Kind::kStep, Step::kThreads) + 1); },
     "a proof without a result of threads.together", false},
    {"a proof in another step", &kCalls,
     [](Records& r) { r.insert(Where(r, Kind::kStep, Step::kLookup) + 1, Plain(Kind::kProven)); },
     "a proof out of place, in the lookup of QOR_Function", false},
    {"a result in a step that does not make it", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kThreads) + 1, ResultRecord(check_ids::kLibraryLoad));
     },
     "a result of library.load in 16 threads' calls of wait=300 at once", false},
    {"a result of a family in a step of another", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kThreads) + 1, ResultRecord("cycles.heap"));
     },
     "a result of cycles.heap in", false},
    {"a result given twice", &kCheck,
     [](Records& r) {
       const auto threads = Where(r, Kind::kStep, Step::kThreads);
       const Record again = *(threads + 1);
       r.insert(threads + 2, again);
     },
     "a second result of threads.together", false},
    {"an answer in another call", &kCalls,
     [](Records& r) { *Where(r, Kind::kAnswer) = AnswerRecord(1); }, "an answer out of place",
     false},
    {"an answer before the calls", &kCalls,
     [](Records& r) { r.insert(Where(r, Kind::kProven), AnswerRecord(0)); },
     "an answer out of place", false},
    {"the loader's words where it loaded", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kThreads) + 1, Plain(Kind::kNotLoaded, "words"));
     },
     "the loader's words where no loader spoke", false},
    {"a step after the library did not load", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kLoad) + 1, Plain(Kind::kNotLoaded, "no"));
     },
     "a step out of its order after its load", false},
    {"a result after the loader's words", &kCheck,
     [](Records& r) {
       const auto lookup = Where(r, Kind::kStep, Step::kLookup);
       r.insert(lookup + 1, Plain(Kind::kNoExport, "no"));
     },
     "a record after the loader's words", false},
    {"a call after its lookup found no QOR_Function", &kCalls,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kLookup) + 1, Plain(Kind::kNoExport, "no"));
     },
     "a step out of its order after the lookup of QOR_Function", false},
    {"a version resource in the load", &kCheck,
     [](Records& r) {
       r.insert(Where(r, Kind::kStep, Step::kLoad) + 1, Plain(Kind::kVersion, "1"));
     },
     "a version resource out of place", false},
    {"a record of no kind", &kCheck,
     [](Records& r) {
       r.insert(r.begin() + 1, Record{'Z', "what"});
     },
     "a record of no kind that it sends", false},
    {"an end without the cycles' result", &kCheck,
     [](Records& r) { r.erase(Where(r, Kind::kStep, Step::kCycles) + 1, r.end()); },
     "no result of cycles.load_unload, which every sound run gives", false},
    {"an end without an answer", &kCalls,
     [](Records& r) {
       r.erase(std::find_if(r.rbegin(), r.rend(),
                            [](const Record& record) {
                              return record.kind == static_cast<char>(Kind::kAnswer);
                            })
                   .base() -
               1);
     },
     "no answer in its call of k=abc, which every sound run gives", false},
};

class FollowTest : public testing::TestWithParam<Case> {};

TEST_P(FollowTest, takes_only_what_belongs_where_it_comes) {
  const Case& given = GetParam();
  Records records = Sound(*given.job);
  given.change(records);
  Outcome outcome;
  const std::string said = Follow(*given.job, records, outcome);
  EXPECT_EQ(said.rfind(given.said, 0), 0U) << said;
  EXPECT_EQ(said.empty(), given.taken_whole) << said;
}

INSTANTIATE_TEST_SUITE_P(Records, FollowTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.what;
                           for (char& c : name) c = c == ' ' || c == '\'' ? '_' : c;
                           return name;
                         });

// A library that does not load goes to its exit, and one without QOR_Function to its unload
// and exit, unproven: that is sound, and the parent names the step where the loader spoke.
TEST(Follow, a_library_that_the_loader_refuses_goes_to_its_exit) {
  for (const Job* job : {&kCheck, &kCalls}) {
    for (const Step where : {Step::kLoad, Step::kLookup}) {
      Records records = Sound(*job);
      records.erase(Where(records, Kind::kStep, where) + 1, records.end());
      records.push_back(Plain(where == Step::kLoad ? Kind::kNotLoaded : Kind::kNoExport, "why"));
      if (where == Step::kLookup) records.push_back(StepRecord(Step::kUnload));
      records.push_back(StepRecord(Step::kExit));
      Outcome outcome;
      EXPECT_EQ(Follow(*job, records, outcome), "not proven");
      EXPECT_FALSE(outcome.proven);
      EXPECT_EQ(outcome.loader_step,
                where == Step::kLoad ? "its load" : "the lookup of QOR_Function");
      EXPECT_EQ(outcome.loader_message, "why");
    }
  }
}

}  // namespace
}  // namespace qor::host
