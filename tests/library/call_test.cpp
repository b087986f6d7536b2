// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The call's path around the pause, driven with a pause that records instead of sleeping, so
// that any wait (also days) and any command length can be checked at once.
#include "call.h"

#include "rules_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

class CallTest : public testing::TestWithParam<qor::CommandRule> {};

// The pause is given what SelectWait gave, and blocks for no time below 0. The draw that a
// random case makes is the C library's here: seeded, it is known before the call.
TEST_P(CallTest, pauses_once_for_the_wait_of_the_rule_and_answers_it) {
  const qor::CommandRule& rule = GetParam();
  std::int32_t wait = rule.wait;
  std::string expected = rule.answer;
  if (rule.draw != qor::kNoDraw) {
    std::srand(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a known sequence is the point here
    wait = std::rand() % 10000 + 1;
    expected = "Result=" + std::to_string(wait);
    std::srand(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): as above
  }
  const Answer answer = CallRecorded(rule.command);
  EXPECT_EQ(answer.text, expected);
  ASSERT_EQ(answer.pauses.size(), 1u);
  EXPECT_EQ(answer.pauses[0] < 0 ? 0 : answer.pauses[0], wait);
  if (rule.draw == qor::kNoDraw) {
    EXPECT_EQ(answer.pauses[0], qor::testing::AnsweredWait(rule));
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, CallTest, testing::ValuesIn(qor::kCommandRules),
                         qor::testing::RuleName);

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
