// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The program's entry, the one file that both of qor-call's processes pass through, and the
// only one that names the child's code. The user's run is the parent (qor_call.cpp); on
// Windows a child that tries a library is this program started anew with its job on its
// command line, which only this file reads, and on POSIX the parent's fork runs the job here
// at once.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "child/child.h"
#include "qor_call.h"
#include "shared/job.h"
#if defined(_WIN32)
#  include "shared/utf16_windows.h"
#endif

int qor::host::RunJob(const Job& job, std::intptr_t channel) {
  PrepareChild();
  const ToParent parent(channel);
  const int status =
      job.kind == Job::Kind::kCheck ? RunCheckJob(parent, job) : RunCallsJob(parent, job);
  if (status != kUnheard) parent.Step(Step::kExit);
  return status;
}

#if defined(_WIN32)
namespace {

// A child's command line: the flag, the job's name, the channel's handle, the path and the
// job's arguments; false for any other.
bool ChildJob(const std::vector<std::string>& arguments, qor::host::Job& job,
              std::intptr_t& channel) {
  if (arguments.size() < 5 || arguments[1] != qor::host::kJobFlag ||
      !qor::host::KindNamed(arguments[2], job.kind)) {
    return false;
  }
  const std::string& handle = arguments[3];
  std::uintptr_t value = 0;
  const auto parsed = std::from_chars(handle.data(), handle.data() + handle.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != handle.data() + handle.size()) return false;
  channel = static_cast<std::intptr_t>(value);
  job.path = arguments[4];
  job.arguments.assign(arguments.begin() + 5, arguments.end());
  return true;
}

}  // namespace

// The arguments in UTF-16, as Windows holds them, rather than through the ANSI code page,
// which turns every character that it lacks into another.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(qor::host::Narrow(argv[i]));
  qor::host::Job job;
  std::intptr_t channel = -1;
  if (ChildJob(arguments, job, channel)) return qor::host::RunJob(job, channel);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return qor::host::Main(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return qor::host::Main(argc, argv); }
#endif
