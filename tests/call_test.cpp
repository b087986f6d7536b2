// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The call's path around the pause, driven with a pause that records instead of sleeping, so
// that any wait (also days) and any command length can be checked at once.
#include "call.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> paused;
void RecordPause(std::int32_t wait) { paused.push_back(wait); }

struct Answer {
  std::string text;
  std::vector<std::int32_t> pauses;
};

Answer CallRecorded(const char* command) {
  paused.clear();
  char* block = qor::Call(command, RecordPause);
  EXPECT_NE(block, nullptr);
  Answer answer{block != nullptr ? block : "", paused};
  std::free(block);
  return answer;
}

struct CallCase {
  std::optional<std::string> command;  // nullopt: a null pointer
  std::int32_t wait;
};

void PrintTo(const CallCase& c, std::ostream* os) {
  if (!c.command) {
    *os << "null";
  } else {
    *os << c.command->size() << " chars: \"" << c.command->substr(0, 24) << '"';
  }
}

class CallTest : public testing::TestWithParam<CallCase> {};

TEST_P(CallTest, pauses_once_for_the_wait_it_reports) {
  const CallCase& c = GetParam();
  const Answer answer = CallRecorded(c.command ? c.command->c_str() : nullptr);
  EXPECT_EQ(answer.text, "Result=" + std::to_string(c.wait));
  EXPECT_EQ(answer.pauses, std::vector<std::int32_t>{c.wait});
}

const CallCase kCalls[] = {
    {std::nullopt, 0},
    {"", 0},
    {"wait=250", 250},
    {"wait=-1", -1},
    {"wait=99999999999", 2147483647},
    {"wait=-99999999999", -2147483647 - 1},
    // 199 characters is the longest command there is room for; 200 no longer fits.
    {std::string(196, 'k') + "=42", 42},
    {std::string(197, 'k') + "=42", 0},
    {std::string(1000, 'k') + "=42", 0},
    {"k=" + std::string(197, '7'), 2147483647},
};
INSTANTIATE_TEST_SUITE_P(Commands, CallTest, testing::ValuesIn(kCalls));

TEST(Call, hands_out_a_new_block_every_time) {
  char* first = qor::Call("wait=5", RecordPause);
  char* second = qor::Call("wait=5", RecordPause);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "Result=5");
  EXPECT_STREQ(second, "Result=5");
  std::free(first);
  std::free(second);
}

// A cancelled POSIX thread is unwound from inside the sleep; a pause that throws stands in
// for that here, and the unwinding must reach the caller, neither swallowed nor turned into
// std::terminate.
struct Unwinding {};
void UnwindingPause(std::int32_t) { throw Unwinding{}; }

TEST(Call, lets_an_unwinding_from_the_pause_pass_to_the_caller) {
  EXPECT_THROW(qor::Call("wait=5", UnwindingPause), Unwinding);
}

TEST(CopyCommand, keeps_what_fits_and_empties_what_does_not) {
  char buffer[qor::kCommandCapacity];
  const std::string fits(qor::kCommandCapacity - 1, 'x');
  EXPECT_EQ(qor::CopyCommand(fits.c_str(), buffer), fits.size());
  EXPECT_EQ(std::string(buffer), fits);

  const std::string too_long(qor::kCommandCapacity, 'x');
  EXPECT_EQ(qor::CopyCommand(too_long.c_str(), buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
