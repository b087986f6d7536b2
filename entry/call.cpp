// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "call.h"

#include <cstdlib>
#include <cstring>

#include "command/command.h"

namespace qor {

std::size_t CopyCommand(const char* command, char (&buffer)[kCommandCapacity]) {
  // A byte at a time, since no byte past the NUL may be read; unrolled, since most of the
  // cost of a short command is this loop's own overhead.
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kCommandCapacity; ++i) {
    if ((buffer[i] = command[i]) == '\0') return i;
  }
  buffer[0] = '\0';
  return 0;
}

char* Call(const char* command, Pause pause) {
  std::int32_t wait = 0;
  if (command != nullptr) {
    char buffer[kCommandCapacity];
    wait = SelectWait({buffer, CopyCommand(command, buffer)});
  }
  pause(wait);
  // The answer is written on the stack, so the one block handed to the caller is the only
  // allocation, and it comes from malloc: on an exhausted heap that is a plain null. new[]
  // would throw instead, and a thread's first throw allocates its exception state, which the
  // runtime cannot do then either, so it ends the whole process.
  const Answer answer = FormatResult(wait);
  auto* const block = static_cast<char*>(std::malloc(answer.size + 1));
  if (block != nullptr) std::memcpy(block, answer.text, answer.size + 1);
  return block;
}

}  // namespace qor
