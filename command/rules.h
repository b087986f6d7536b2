// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The cases of rules.txt beside this file, for the programs that run them: the unit tests, and
// qor-call's check on the user's machine. The library itself keeps its rules in code, and the
// suite holds the two against each other.
#pragma once

#include <cstdint>

namespace qor {

inline constexpr int kNoDraw = -1;

struct CommandRule {
  const char* command;  // null for no command at all
  const char* source;   // the command as the table writes it, printable
  const char* answer;
  const char* rule;
  std::int32_t wait;  // how long the call blocks, in milliseconds; 0 gives up the processor
  int draw;           // what the C library's generator gives for the case, or kNoDraw
  int line;           // in rules.txt
};

inline constexpr CommandRule kCommandRules[] = {
#include "command_rules.inc"
};

}  // namespace qor
