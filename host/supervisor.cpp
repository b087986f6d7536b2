// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "supervisor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "follow.h"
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
  // The start runs none of the library: it is the system's start of a process, which under an
  // emulator on a loaded machine takes seconds, so a patience set short for the library's
  // steps does not shorten it.
  long long limit = std::max(patience, kDefaultPatienceMs);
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
  if (end.killed) {
    // No crash of the library's: SIGKILL comes from outside, and no process can take it.
    outcome.failure = "the process was killed (" + end.crash + ") in " + outcome.step +
                      ", from outside the library: by the system's out-of-memory killer, which "
                      "a file that maps more than memory holds brings on, or by a user";
    outcome.kind = kinds::kKilled;
  } else if (!end.crash.empty()) {
    outcome.failure = "the library crashed (" + end.crash + ") in " + outcome.step;
    outcome.kind = kinds::kCrashed;
  } else if (!end.ended) {
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
  } else if (!follower.exited() || end.status != (outcome.proven ? 0 : 1)) {
    // A child ends only at its exit, once its job is done, with the status of its outcome.
    outcome.failure =
        "the process ended (exit status " + std::to_string(end.status) + ") in " + outcome.step;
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

std::string Unsound(const std::string& path, const Outcome& outcome) {
  const std::string where = outcome.proven ? "" : ", in a child process that tried it first";
  if (std::string_view(outcome.kind) == kinds::kKilled) {
    return path + ": " + outcome.failure + where +
           ". Check it again: what ends it each time is the file's";
  }
  return path + ": " + outcome.failure + where +
         ". A sound copy of qor never does this: take the library from its archive again";
}

}  // namespace qor::host
