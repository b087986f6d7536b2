// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Call mode's side in the child: the calls that prove the file, then the user's commands,
// each answer sent to the parent as its call ends.
#include <chrono>
#include <string>
#include <vector>

#include "child.h"
#include "command/command.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each call may take the longest wait that its command can name, and the patience beyond.
long long LimitOf(const char* command) {
  const long long wait = SelectWait(command, [] { return 9999; });
  return (wait > 0 ? wait : 0) + kPatience;
}

void Calls(Function function, const std::string&, const std::vector<std::string>& commands) {
  // A yield and a real wait, each of which takes its own path through the library and the
  // system, before any command of the user's: a library that cannot take them has said so
  // before the first answer.
  to_parent::Step("its call of wait=0", kPatience);
  ReleaseAnswer(function("wait=0"));
  to_parent::Step("its call of wait=1", kPatience);
  ReleaseAnswer(function("wait=1"));
  to_parent::Proven();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const char* command = commands[i].c_str();
    to_parent::Step(std::string("its call of ") + command, LimitOf(command));
    const Clock::time_point called = Clock::now();
    char* answer = function(command);
    to_parent::Answer(i, answer, MillisecondsSince(called));
    ReleaseAnswer(answer);
  }
}

}  // namespace

int RunChildCalls(const std::string& path, const std::vector<std::string>& commands) {
  return InChild(path, commands, Calls);
}

}  // namespace qor::host
