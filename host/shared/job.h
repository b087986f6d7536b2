// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What the parent asks a child to do, for both of qor-call's processes: a job, by its name,
// with the library's path and its arguments. The parent never names the child's code: on
// POSIX the child is the parent forked, which runs the job at once; on Windows it is the
// program started anew with the job on its command line, which its entry (main.cpp) reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::host {

struct Job {
  enum class Kind { kCheck, kCalls };
  Kind kind = Kind::kCheck;
  std::string path;
  std::vector<std::string> arguments;  // call mode's commands; the check takes none
};

// The job's name on a child's command line, after the flag that marks one; false for a name
// that is no job's.
inline constexpr const char kJobFlag[] = "--job";
const char* NameOf(Job::Kind kind);
bool KindNamed(const std::string& name, Job::Kind& kind);

// Runs `job` in the child, whose records go to the parent on `channel` (a descriptor, or a
// handle on Windows), and returns the child's exit status. The program's entry (main.cpp)
// defines it: it alone names the child's code.
int RunJob(const Job& job, std::intptr_t channel);

}  // namespace qor::host
