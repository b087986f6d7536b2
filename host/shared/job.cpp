// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "shared/job.h"

namespace qor::host {

// Turns a job's kind into its name and back. KindNamed compares with NameOf's own words, so both
// directions agree; an unknown name leaves `kind` as it was.
const char* NameOf(Job::Kind kind) { return kind == Job::Kind::kCheck ? "check" : "calls"; }

bool KindNamed(const std::string& name, Job::Kind& kind) {
  for (const Job::Kind known : {Job::Kind::kCheck, Job::Kind::kCalls}) {
    if (name == NameOf(known)) {
      kind = known;
      return true;
    }
  }
  return false;
}

}  // namespace qor::host
