// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The parent's reading of the child's records against the job's plan: each record must
// belong where it comes, in the step that the child is in, and the step must come in its
// order. What belongs goes on to the listener; anything else is what no sound child sends
// there, which the supervisor takes for the end of the child's run.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "plan.h"
#include "shared/protocol.h"
#include "supervisor.h"

namespace qor::host {

class Follower {
 public:
  Follower(const Plan& plan, Listener& listener, Outcome& outcome)
      : plan_(plan), listener_(listener), outcome_(outcome) {}

  // The step that the child is in, or null before its first.
  const PlannedStep* step() const { return heard() ? &plan_.steps[at_] : nullptr; }
  bool heard() const { return at_ < plan_.steps.size(); }
  // Whether the child has reached its exit, its job done.
  bool exited() const { return heard() && plan_.steps[at_].step == Step::kExit; }

  // Empty when the record belongs here; otherwise what the child said that no sound run says.
  std::string Take(const protocol::Record& record);

  // What a child that ended with its work done should have reported, and did not; empty
  // when it reported all of it.
  std::string Missing() const;

 private:
  std::string Enter(const std::string& text);
  std::string Result(const Finding& finding);
  std::string Answer(const protocol::Answered& answered);
  std::string Prove();

  const Plan& plan_;
  Listener& listener_;
  Outcome& outcome_;
  std::size_t at_ = static_cast<std::size_t>(-1);
  std::set<std::string> reported_;
  std::set<std::size_t> answered_;
  bool versioned_ = false;
  bool found_ = false;
  // The loader said why it could not load the library, or find QOR_Function: only the
  // unload of a library that loaded, and the exit, may follow.
  bool refused_ = false;
};

}  // namespace qor::host
