// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "follow.h"

#include <algorithm>

namespace qor::host {

using protocol::Kind;

// Checks a child's records one at a time against the plan and passes those that belong to the
// listener or into the outcome. A step record moves the position in the plan through Enter, and
// the other kinds are judged against the step at that position. An empty return accepts the
// record, and any other text says why it was refused. Missing looks for gaps afterwards, from the
// results and answers gathered along the way.
std::string Follower::Take(const protocol::Record& record) {
  const auto kind = static_cast<Kind>(record.kind);
  // The cases below dereference step(), which is null until Enter has accepted a step.
  if (!heard() && kind != Kind::kStep) return "a record before its first step";
  if (refused_ && kind != Kind::kStep) return "a record after the loader's words";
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
      // A missing export means that the library did load, so Enter still lets the unload step
      // follow; after a failed load it admits only the exit.
      outcome_.loaded = kind == Kind::kNoExport;
      outcome_.loader_message = record.text;
      outcome_.loader_step = step()->words;
      // A library that did not load ends the child; one without QOR_Function is unloaded.
      refused_ = true;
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

// Names only the first gap, in the plan's order.
std::string Follower::Missing() const {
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

std::string Follower::Enter(const std::string& text) {
  Step step{};
  std::size_t index = 0;
  if (!protocol::ReadStep(text, step, index)) return "a step of no job's";
  // A sound child takes each step once, in the plan's order, and skips only those that a
  // failure leaves out: one that did not load goes straight to its exit, and one without
  // QOR_Function to its unload.
  std::size_t next = heard() ? at_ + 1 : 0;
  // The search only goes forward, so a repeated or earlier step runs off the end of the plan and
  // is refused below.
  while (next < plan_.steps.size() &&
         !(plan_.steps[next].step == step && plan_.steps[next].index == index)) {
    ++next;
  }
  // Past the proof only once proven, but for what follows the loader's words.
  const bool unproven = next > plan_.proof && !outcome_.proven;
  // A refused run never reaches its proof, so this test replaces the one for the proof.
  const bool after_refusal = step == Step::kExit || (step == Step::kUnload && outcome_.loaded);
  if (next == plan_.steps.size() || (refused_ ? !after_refusal : unproven)) {
    return heard() ? "a step out of its order after " + this->step()->words
                   : "a step out of its order at its start";
  }
  // Moved only once the step is accepted, so the message above still names the step before it.
  at_ = next;
  const PlannedStep& entered = plan_.steps[at_];
  if (!entered.heading.empty()) listener_.OnHeading(entered.heading);
  if (!entered.note.empty()) listener_.OnNote(entered.note);
  return "";
}

std::string Follower::Result(const Finding& finding) {
  const std::vector<std::string>& ids = step()->ids;
  // An id that ends in a dot stands for a family: "a." takes "a.b", but not "a." itself. Ids must
  // not be empty, as back() reads their last character.
  const bool belongs = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    return id.back() == '.' ? finding.id.rfind(id, 0) == 0 && finding.id.size() > id.size()
                            : finding.id == id;
  });
  if (!belongs) return "a result of " + finding.id + " in " + step()->words;
  if (!reported_.insert(finding.id).second) return "a second result of " + finding.id;
  listener_.OnFinding(finding);
  return "";
}

std::string Follower::Answer(const protocol::Answered& answered) {
  // The insert comes last, so an answer in the wrong step is not recorded as given.
  if (step()->step != Step::kCall || step()->index != answered.index ||
      !answered_.insert(answered.index).second) {
    return "an answer out of place";
  }
  // Null tells the listener that there was no answer, as distinct from an empty one.
  listener_.OnAnswer(answered.index, answered.answered ? answered.answer.c_str() : nullptr,
                     answered.cut, answered.took_ms);
  return "";
}

std::string Follower::Prove() {
  if (outcome_.proven) return "a second proof";
  if (at_ != plan_.proof || refused_) return "a proof out of place, in " + step()->words;
  // Proven only once every check before the proof has its result.
  for (std::size_t i = 0; i <= plan_.proof; ++i) {
    // Enter lets steps be skipped, so a required result of a skipped step is caught here.
    for (const std::string& id : plan_.steps[i].required) {
      if (!reported_.contains(id)) return "a proof without a result of " + id;
    }
  }
  // From here on Enter admits the steps that lie past the proof.
  outcome_.proven = true;
  return "";
}

}  // namespace qor::host
