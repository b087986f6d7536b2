// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The parent's side of the child that runs the library's code: it starts the child on a job,
// follows it through the job's steps by its own table of them (plan.h), each within its own
// limit, so that a crash or a hang of the library ends only the child and is named with the
// step where it happened, and hands each record on as it comes. A record that no sound child
// sends at that point ends the child: the parent believes only what belongs where it comes.
// It holds no code of the library, and prints nothing of the report: that is its listener's.
#pragma once

#include <cstddef>
#include <string>

#include "inspect.h"
#include "shared/job.h"
#include "shared/protocol.h"

namespace qor::host {

// How the child's run ended, as far as the supervisor can tell.
struct Outcome {
  bool proven = false;
  bool loaded = true;
  std::string loader_message;  // when it did not load, or has no export
  std::string loader_step;     // the step where the loader said so
  std::string failure;         // a crash, a hang or an end of the child, in plain words
  const char* kind = "";       // the failure's kind (kinds.h)
  std::string step;            // where the child was when it failed
};

// What the parent does with the child's records as they come.
class Listener {
 public:
  virtual void OnHeading(const std::string& /*heading*/) {}
  virtual void OnNote(const std::string& /*text*/) {}
  virtual void OnFinding(const Finding& /*finding*/) {}
  virtual void OnVersion(const std::string& /*resource*/) {}
  // The file that the loader took.
  virtual void OnFound(const std::string& /*file*/) {}
  // `answer` is null when the call returned none; `cut` when it was longer than any of qor's.
  virtual void OnAnswer(std::size_t /*index*/, const char* /*answer*/, bool /*cut*/,
                        double /*took_ms*/) {}

 protected:
  Listener() = default;
  Listener(const Listener&) = default;
  Listener& operator=(const Listener&) = default;
  ~Listener() = default;
};

// Runs `job` in a child and follows it: each step within its limit, which `patience_ms` sets
// beyond the step's own waits, and each record to `listener` as it comes.
Outcome Supervise(Listener& listener, const Job& job, long long patience_ms);

// Whether a loader should be given the file: its headers say it is a library of this
// target, or leave it to the loader's search, or are no library's at all, which the loader's
// own words then explain. Any other verdict is explained from the headers alone.
bool WorthLoading(const Inspection& inspection);

// A library whose code failed in the child, in plain words: before its proof, in a child that
// tried it first; once proven, in a call of the user's or the unload after them. A child
// killed from outside is said to be, with no blame on the library.
std::string Unsound(const std::string& path, const Outcome& outcome);

}  // namespace qor::host
