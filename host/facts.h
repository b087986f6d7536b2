// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The facts of the check's result that the parent finds out itself, from the file's bytes,
// its headers and what lies beside it, and from this machine, before and after the child.
#pragma once

#include <string>
#include <vector>

#include "digests.h"
#include "inspect.h"
#include "report.h"

namespace qor::host {

// What the parent finds out of the file itself, before any child starts: the file may be as
// large as a disk holds, and its hashing must count against no step of the child's.
struct FileFacts {
  Digests digests;
  std::vector<std::string> build_info;
  // The verdict on the release, with what it rests on: "as-released" or "not-released", or
  // empty where this qor-call does not know its release's bytes.
  std::string release;
  std::string release_note;
  std::vector<DifferentPart> differs;
};
FileFacts FactsOf(const std::string& path);

// The library's facts, from its headers, its file's and the version resource that the child
// read; `whole` when its headers told its target, and so the rest.
LibraryFacts LibraryFactsOf(const std::string& path, const Inspection& inspection,
                            const FileFacts& facts, const std::string& resource, bool whole);

ProgramFacts ThisProgramFacts();
MachineFacts ThisMachineFacts();

}  // namespace qor::host
