#include "call.h"

#include <string>

#include "command/command.h"

namespace qor {

void CopyCommand(const char* command, char (&buffer)[kCommandCapacity]) {
  for (std::size_t i = 0; i < kCommandCapacity; ++i) {
    buffer[i] = command[i];
    if (command[i] == '\0') return;
  }
  buffer[0] = '\0';
}

char* Call(const char* command, Pause pause) {
  std::int32_t wait = 0;
  if (command != nullptr) {
    char buffer[kCommandCapacity];
    CopyCommand(command, buffer);
    wait = SelectWait(buffer);
  }
  pause(wait);
  // The pause has been served by now; only the answer's allocations can fail, and a C caller
  // can only be told so by a null pointer. Nothing else is caught: the unwinding of a
  // cancelled thread must pass.
  try {
    const std::string answer = FormatResult(wait);
    char* block = new char[answer.size() + 1];
    answer.copy(block, answer.size());
    block[answer.size()] = '\0';
    return block;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace qor
