// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "supervisor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string_view>

#include "kinds.h"
#include "output.h"
#include "plan.h"
#include "shared/timer.h"
#include "system.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;
using protocol::Kind;

// What the library wrote to its standard output and error, shown line by line as it comes,
// escaped and wrapped, up to an amount that no report needs more of.
class Written {
 public:
  // Shows each whole line of `output`, and with `last` the rest too.
  void Show(std::string& output, bool last) {
    std::size_t end = 0;
    while ((end = output.find('\n')) != std::string::npos || (last && !output.empty())) {
      const std::size_t taken = end == std::string::npos ? output.size() : end + 1;
      Line(output.substr(0, end == std::string::npos ? output.size() : end));
      output.erase(0, taken);
    }
    // A line that never ends is shown in pieces, as long as the budget lasts.
    if (output.size() > kLongestLine) {
      Line(output.substr(0, kLongestLine));
      output.erase(0, kLongestLine);
    }
    if (last && left_out_ > 0) {
      PrintError("%s", Wrapped("qor-call: ",
                               "the library wrote " + std::to_string(left_out_) +
                                   " bytes more, which are not shown",
                               4)
                           .c_str());
      left_out_ = 0;
    }
  }

 private:
  static constexpr std::size_t kLongestLine = 4096;
  static constexpr std::size_t kMostShown = 16384;

  void Line(const std::string& line) {
    if (shown_ + line.size() > kMostShown) {
      left_out_ += line.size() + 1;
      return;
    }
    shown_ += line.size() + 1;
    PrintError("%s", Wrapped("qor-call: the library wrote: ", line, 4).c_str());
  }

  std::size_t shown_ = 0;
  std::size_t left_out_ = 0;
};

// The child's records against the job's plan: each must belong where it comes. Take() hands
// a record on to the listener, or says what no sound child sends there.
class Follower {
 public:
  Follower(const Plan& plan, Listener& listener, Outcome& outcome)
      : plan_(plan), listener_(listener), outcome_(outcome) {}

  // The step that the child is in, or null before its first.
  const PlannedStep* step() const { return at_ < plan_.steps.size() ? &plan_.steps[at_] : nullptr; }
  bool heard() const { return at_ < plan_.steps.size(); }

  // Empty when the record belongs here; otherwise what the child said that no sound run says.
  std::string Take(const protocol::Record& record) {
    const auto kind = static_cast<Kind>(record.kind);
    if (ended_) return "a record after its last";
    if (!heard() && kind != Kind::kStep) return "a record before its first step";
    switch (kind) {
      case Kind::kStep:
        return Enter(record.text);
      case Kind::kResult:
        return Result(protocol::ReadResult(record.text));
      case Kind::kNotLoaded:
      case Kind::kNoExport: {
        const Step where = kind == Kind::kNotLoaded ? Step::kLoad : Step::kLookup;
        if (step()->step != where || !outcome_.loader_message.empty() || !outcome_.loaded) {
          return "the loader's words where no loader spoke";
        }
        outcome_.loaded = kind == Kind::kNoExport;
        outcome_.loader_message = record.text;
        outcome_.loader_step = step()->words;
        // A library that did not load ends the child; one without QOR_Function is unloaded.
        ended_ = kind == Kind::kNotLoaded;
        refused_ = kind == Kind::kNoExport;
        return "";
      }
      case Kind::kVersion:
        if (step()->step != Step::kVersion || versioned_) return "a version resource out of place";
        versioned_ = true;
        listener_.OnVersion(record.text);
        return "";
      case Kind::kFound:
        if (step()->step != Step::kLoad || found_) return "a file found out of place";
        found_ = true;
        listener_.OnFound(record.text);
        return "";
      case Kind::kAnswer:
        return Answer(protocol::ReadAnswer(record.text));
      case Kind::kProven:
        return Prove();
    }
    return "a record of no kind that it sends";
  }

  // What a child that ended with its work done should have reported, and did not; empty
  // when it reported all of it.
  std::string Missing() const {
    for (const PlannedStep& planned : plan_.steps) {
      for (const std::string& id : planned.required) {
        if (!reported_.contains(id)) return "no result of " + id + ", which every sound run gives";
      }
      if (planned.answers && !answered_.contains(planned.index)) {
        return "no answer in " + planned.words + ", which every sound run gives";
      }
    }
    return "";
  }

 private:
  std::string Enter(const std::string& text) {
    Step step{};
    std::size_t index = 0;
    if (!protocol::ReadStep(text, step, index)) return "a step of no job's";
    // A sound child takes each step once, in the plan's order, and skips only those that a
    // failure leaves out; one without QOR_Function goes straight to its unload.
    std::size_t next = heard() ? at_ + 1 : 0;
    while (next < plan_.steps.size() &&
           !(plan_.steps[next].step == step && plan_.steps[next].index == index)) {
      ++next;
    }
    // Past the proof only once proven, but for the unload of one without QOR_Function.
    const bool unproven = next > plan_.proof && !outcome_.proven;
    if (next == plan_.steps.size() || (refused_ ? step != Step::kUnload : unproven)) {
      return heard() ? "a step out of its order after " + this->step()->words
                     : "a step out of its order at its start";
    }
    at_ = next;
    const PlannedStep& entered = plan_.steps[at_];
    if (!entered.heading.empty()) listener_.OnHeading(entered.heading);
    if (!entered.note.empty()) listener_.OnNote(entered.note);
    return "";
  }

  std::string Result(const Finding& finding) {
    const std::vector<std::string>& ids = step()->ids;
    const bool belongs = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
      return id.back() == '.' ? finding.id.rfind(id, 0) == 0 && finding.id.size() > id.size()
                              : finding.id == id;
    });
    if (!belongs) return "a result of " + finding.id + " in " + step()->words;
    if (!reported_.insert(finding.id).second) return "a second result of " + finding.id;
    listener_.OnFinding(finding);
    return "";
  }

  std::string Answer(const protocol::Answered& answered) {
    if (step()->step != Step::kCall || step()->index != answered.index ||
        !answered_.insert(answered.index).second) {
      return "an answer out of place";
    }
    listener_.OnAnswer(answered.index, answered.answered ? answered.answer.c_str() : nullptr,
                       answered.cut, answered.took_ms);
    return "";
  }

  std::string Prove() {
    if (outcome_.proven) return "a second proof";
    if (at_ != plan_.proof || refused_) return "a proof out of place, in " + step()->words;
    // Proven only once every check before the proof has its result.
    for (std::size_t i = 0; i <= plan_.proof; ++i) {
      for (const std::string& id : plan_.steps[i].required) {
        if (!reported_.contains(id)) return "a proof without a result of " + id;
      }
    }
    outcome_.proven = true;
    return "";
  }

  const Plan& plan_;
  Listener& listener_;
  Outcome& outcome_;
  std::size_t at_ = static_cast<std::size_t>(-1);
  std::set<std::string> reported_;
  std::set<std::size_t> answered_;
  bool versioned_ = false;
  bool found_ = false;
  bool refused_ = false;  // no QOR_Function: only the unload may follow
  bool ended_ = false;    // it did not load: nothing may follow
};

// One child's run; `unheard` says that it ended before it could send its first record.
Outcome SuperviseOnce(Listener& listener, const Job& job, const Plan& plan, long long patience,
                      bool& unheard) {
  unheard = false;
  Outcome outcome;
  Child child;
  std::string error;
  (void)std::fflush(stdout);
  bool again = false;
  if (!StartChild(child, job, error, again)) {
    outcome.failure = "no child process could be started to try it in (" + error + ")";
    outcome.kind = kinds::kNoChild;
    unheard = again;
    return outcome;
  }
  Follower follower(plan, listener, outcome);
  Written written;
  const auto words = [&follower] {
    return follower.step() != nullptr ? follower.step()->words : std::string("its start");
  };
  long long limit = patience;
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit);
  std::string records;
  std::string output;
  bool hung = false;
  std::string untrue;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    // A wait of weeks is looked in on every minute.
    const Received got =
        Receive(child, records, output, static_cast<int>(std::min<long long>(left.count(), 60000)));
    written.Show(output, got == Received::kEnd);
    std::size_t line = 0;
    while (untrue.empty() && (line = records.find('\n')) != std::string::npos) {
      protocol::Record record;
      untrue = line > protocol::kLongestRecord ? "a record longer than any that it sends"
               : !protocol::Read(records.substr(0, line), record)
                   ? "a line on its channel that is no record"
                   : follower.Take(record);
      records.erase(0, line + 1);
      if (untrue.empty() && record.kind == static_cast<char>(Kind::kStep)) {
        limit = follower.step()->limit_ms;
        until = Clock::now() + std::chrono::milliseconds(limit);
      }
    }
    if (untrue.empty() && records.size() > protocol::kLongestRecord) {
      untrue = "a record longer than any that it sends";
    }
    if (!untrue.empty() || got == Received::kEnd) break;
  }
  outcome.step = words();
  if (!untrue.empty()) {
    (void)EndOfChild(child, 0);
    written.Show(output, true);
    outcome.failure = "the child that tried it said what no sound run of it says: " + untrue;
    outcome.kind = kinds::kUnexpectedRecord;
    return outcome;
  }
  const std::string hang =
      outcome.step + " did not end within " + Seconds(limit) + ": the library hung there";
  if (hung) {
    (void)EndOfChild(child, 0);
    written.Show(output, true);
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
    return outcome;
  }
  // The channel closes as the child ends.
  const ChildEnd end = EndOfChild(child, static_cast<int>(std::min<long long>(patience, 60000)));
  unheard = !follower.heard() && end.ended && end.crash.empty() && end.status == kUnheard;
  if (!end.crash.empty()) {
    outcome.failure = "the library crashed (" + end.crash + ") in " + outcome.step;
    outcome.kind = kinds::kCrashed;
  } else if (!end.ended) {
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
  } else if (!outcome.proven && outcome.loader_message.empty()) {
    outcome.failure =
        "the process ended (exit status " + std::to_string(end.status) + ") in " + outcome.step;
    outcome.kind = kinds::kEnded;
  } else if (end.status != (outcome.proven ? 0 : 1)) {
    outcome.failure = "the process ended with exit status " + std::to_string(end.status) +
                      " after " + outcome.step;
    outcome.kind = kinds::kEnded;
  } else if (const std::string missing = outcome.proven ? follower.Missing() : "";
             !missing.empty()) {
    outcome.failure = "the child that tried it said what no sound run of it says: " + missing;
    outcome.kind = kinds::kUnexpectedRecord;
  }
  return outcome;
}

}  // namespace

Outcome Supervise(Listener& listener, const Job& job, long long patience_ms) {
  const Plan plan = PlanOf(job, patience_ms);
  // Every start is retried here, and only here. A child that could not send its first record
  // ran nothing of the library, so it is started again, as is one that the system could not
  // start for now; under a heavy load, Wine now and then starts a child whose pipe to the
  // parent does not take its writes, or fails the start itself.
  Outcome outcome;
  bool unheard = true;
  for (int attempt = 0; attempt < 3 && unheard; ++attempt) {
    if (attempt > 0) SleepMs(100);
    outcome = SuperviseOnce(listener, job, plan, patience_ms, unheard);
  }
  // Three children started, and none could write to the parent; a start that failed keeps
  // its own words.
  if (unheard && std::string_view(outcome.kind) != kinds::kNoChild) {
    outcome.failure =
        "no child process could be started to try it in (three started, and none could write "
        "to qor-call)";
    outcome.kind = kinds::kNoChild;
  }
  return outcome;
}

bool WorthLoading(const Inspection& inspection) {
  using Verdict = Inspection::Verdict;
  return inspection.verdict == Verdict::kLoadable || inspection.verdict == Verdict::kSearched ||
         inspection.verdict == Verdict::kNotALibrary;
}

std::string Unsound(const std::string& path, const std::string& failure, bool proven) {
  return path + ": " + failure + (proven ? "" : ", in a child process that tried it first") +
         ". A sound copy of qor never does this: take the library from its archive again";
}

}  // namespace qor::host
