// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "supervisor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "kinds.h"
#include "output.h"
#include "protocol.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

using protocol::Kind;

void FollowAnswer(const std::string& text, Listener& listener) {
  const protocol::Answered answered = protocol::ReadAnswer(text);
  listener.OnAnswer(answered.index, answered.answered ? answered.answer.c_str() : nullptr,
                    answered.took_ms);
}

void Follow(char kind, const std::string& text, Outcome& outcome, Listener& listener) {
  switch (static_cast<Kind>(kind)) {
    case Kind::kText:
      listener.OnHeading(text);
      break;
    case Kind::kNote:
      listener.OnNote(text);
      break;
    case Kind::kResult:
      listener.OnFinding(protocol::ReadResult(text));
      break;
    case Kind::kNotLoaded:
    case Kind::kNoExport:
      outcome.loaded = static_cast<Kind>(kind) == Kind::kNoExport;
      outcome.loader_message = text;
      break;
    case Kind::kVersion:
      listener.OnVersion(text);
      break;
    case Kind::kFound:
      listener.OnFound(text);
      break;
    case Kind::kAnswer:
      FollowAnswer(text, listener);
      break;
    case Kind::kProven:
      outcome.proven = true;
      break;
    default:
      break;
  }
}

// One child's run; `unheard` says that it ended before it could send its first record.
Outcome SuperviseOnce(Listener& listener, const char* flag, ChildWork work, const std::string& path,
                      const std::vector<std::string>& arguments, bool& unheard) {
  unheard = false;
  Outcome outcome;
  Child child;
  std::string error;
  (void)std::fflush(stdout);
  bool again = false;
  if (!StartChild(child, flag, work, path, arguments, error, again)) {
    outcome.failure = "no child process could be started to try it in (" + error + ")";
    outcome.kind = kinds::kNoChild;
    unheard = again;
    return outcome;
  }
  std::string step = "its start";
  long long limit = kPatience;
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit);
  std::string received;
  bool hung = false;
  bool heard = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    // A wait of weeks is looked in on every minute.
    const Received got =
        Receive(child, received, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (got == Received::kEnd) break;
    std::size_t line = 0;
    while ((line = received.find('\n')) != std::string::npos) {
      std::string record = received.substr(0, line);
      received.erase(0, line + 1);
      // Before a record, or in place of one: something that the library wrote.
      const std::size_t start = protocol::Start(record);
      if (start != 0) {
        PrintError("qor-call: the library wrote: %s\n", record.substr(0, start).c_str());
        if (start == std::string::npos) continue;
        record.erase(0, start);
      }
      protocol::Record read;
      if (!protocol::Read(record, read)) continue;
      heard = true;
      if (static_cast<Kind>(read.kind) == Kind::kStep) {
        protocol::ReadStep(read.text, limit, step);
        until = Clock::now() + std::chrono::milliseconds(limit);
      } else {
        Follow(read.kind, read.text, outcome, listener);
      }
    }
  }
  const std::string hang =
      step + " did not end within " + std::to_string(limit / 1000) + " s: the library hung there";
  outcome.step = step;
  if (hung) {
    (void)EndOfChild(child, 0);
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
    return outcome;
  }
  // The pipe closes as the child ends.
  const ChildEnd end = EndOfChild(child, kPatience);
  unheard = !heard && end.ended && end.crash.empty() && end.status == kUnheard;
  if (!end.crash.empty()) {
    outcome.failure = "the library crashed (" + end.crash + ") in " + step;
    outcome.kind = kinds::kCrashed;
  } else if (!end.ended) {
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
  } else if (!outcome.proven && outcome.loader_message.empty()) {
    outcome.failure =
        "the process ended (exit status " + std::to_string(end.status) + ") in " + step;
    outcome.kind = kinds::kEnded;
  } else if (end.status != (outcome.proven ? 0 : 1)) {
    outcome.failure =
        "the process ended with exit status " + std::to_string(end.status) + " after " + step;
    outcome.kind = kinds::kEnded;
  }
  return outcome;
}

}  // namespace

Outcome Supervise(Listener& listener, const char* flag, ChildWork work, const std::string& path,
                  const std::vector<std::string>& arguments) {
  // Every start is retried here, and only here. A child that could not send its first record
  // ran nothing of the library, so it is started again, as is one that the system could not
  // start for now; under a heavy load, Wine now and then starts a child whose pipe to the
  // parent does not take its writes, or fails the start itself.
  Outcome outcome;
  bool unheard = true;
  for (int attempt = 0; attempt < 3 && unheard; ++attempt) {
    if (attempt > 0) SleepMs(100);
    outcome = SuperviseOnce(listener, flag, work, path, arguments, unheard);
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

std::string Unsound(const std::string& path, const std::string& failure) {
  return path + ": " + failure +
         ", in a child process that tried it first. A sound copy of qor never does this: "
         "take the library from its archive again";
}

}  // namespace qor::host
