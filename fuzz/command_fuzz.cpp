// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Fuzzes a whole call but the pause: the bounded copy, the choice of the wait and the answer,
// against a small model of the rules written independently of the library's code.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call.h"

namespace {

std::int32_t paused_for = 0;
int pauses = 0;
void RecordPause(std::int32_t wait) {
  paused_for = wait;
  ++pauses;
}

// The rules restated with the C library's strtoll and a clamp.
std::int32_t ModelWait(const std::string& command, int first_draw) {
  const char* text = command.c_str();
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr || equals == text) return 0;
  const char* value = equals + 1;
  if (std::strcmp(value, "random") == 0) return first_draw % 10000 + 1;
  const long long number = std::strtoll(value, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(number);
}

[[noreturn]] void Fail(const char* what) {
  (void)std::fprintf(stderr, "command_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An input of capacity bytes or more is handed over without a terminator, so that a copy
  // reading past the 200th byte runs off the end of the allocation.
  const bool unterminated = size >= qor::kCommandCapacity;
  std::vector<char> command(data, data + size);
  if (!unterminated) command.push_back('\0');
  const std::vector<char> original = command;

  const std::size_t length = strnlen(command.data(), command.size());
  const std::string model_command =
      length < qor::kCommandCapacity ? std::string(command.data(), length) : std::string();

  // The same seed twice: the model predicts the one draw that the call makes.
  std::srand(1);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a known sequence is the point here
  const int first_draw = std::rand();
  std::srand(1);  // NOLINT(cert-msc32-c,cert-msc51-cpp): as above
  pauses = 0;
  char* answer = qor::Call(command.data(), RecordPause);
  const std::int32_t expected = ModelWait(model_command, first_draw);

  if (answer == nullptr) Fail("no answer");
  if (command != original) Fail("the command was written to");
  if (pauses != 1) Fail("the call did not pause exactly once");
  if (paused_for != expected) Fail("paused for another wait than the model's");
  if (std::strncmp(answer, "Result=", 7) != 0) Fail("answer does not start with Result=");
  char* end = nullptr;
  errno = 0;
  const long long reported = std::strtoll(answer + 7, &end, 10);
  if (errno != 0 || *end != '\0' || end == answer + 7 || reported != expected) {
    Fail("answer does not read back to the wait");
  }
  if (answer[7] == '+' || (answer[7] == '0' && answer[8] != '\0') ||
      (answer[7] == '-' && answer[8] == '0')) {
    Fail("answer is not in canonical decimal");
  }
  std::free(answer);
  return 0;
}
