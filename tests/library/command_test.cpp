// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "command/command.h"

#include "call.h"
#include "rules_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

int draws = 0;
int next_draw = 0;
int CountingDraw() {
  ++draws;
  return next_draw;
}

// A case of the rules' table that SelectWait decides alone: a command that reaches it, which
// a null one and one too long for the call's buffer never do.
bool ReachesSelectWait(const qor::CommandRule& rule) {
  return rule.command != nullptr && std::strlen(rule.command) < qor::kCommandCapacity;
}

class SelectWaitTest : public testing::TestWithParam<qor::CommandRule> {};

TEST_P(SelectWaitTest, gives_the_wait_of_the_rule_and_draws_only_for_random) {
  const qor::CommandRule& rule = GetParam();
  draws = 0;
  next_draw = rule.draw;
  EXPECT_EQ(qor::SelectWait(rule.command, CountingDraw), qor::testing::AnsweredWait(rule));
  EXPECT_EQ(draws, rule.draw == qor::kNoDraw ? 0 : 1);
}

std::vector<qor::CommandRule> SelectWaitRules() {
  std::vector<qor::CommandRule> rules;
  for (const qor::CommandRule& rule : qor::kCommandRules) {
    if (ReachesSelectWait(rule)) rules.push_back(rule);
  }
  return rules;
}
INSTANTIATE_TEST_SUITE_P(Rules, SelectWaitTest, testing::ValuesIn(SelectWaitRules()),
                         qor::testing::RuleName);

TEST(SelectWait, random_with_the_c_library_generator_stays_in_range) {
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t wait = qor::SelectWait("k=random");
    ASSERT_GE(wait, 1);
    ASSERT_LE(wait, 10000);
  }
}

struct AnswerCase {
  std::int32_t wait;
  const char* answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.wait; }

class FormatResultTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(FormatResultTest, writes_result_and_the_wait_in_decimal) {
  const qor::Answer answer = qor::FormatResult(GetParam().wait);
  EXPECT_EQ(answer.view(), GetParam().answer);
  EXPECT_EQ(answer.text[answer.size], '\0');
}

const AnswerCase kAnswers[] = {
    {0, "Result=0"},         {250, "Result=250"},         {-5, "Result=-5"},
    {10000, "Result=10000"}, {kMax, "Result=2147483647"}, {kMin, "Result=-2147483648"},
};
INSTANTIATE_TEST_SUITE_P(Answers, FormatResultTest, testing::ValuesIn(kAnswers));

TEST(FormatResult, reads_back_to_the_same_wait) {
  for (const std::int32_t wait : {kMin, kMin + 1, -1, 0, 1, 9, 10, 99, 100, kMax - 1, kMax}) {
    const qor::Answer formatted = qor::FormatResult(wait);
    const std::string_view answer = formatted.view();
    ASSERT_EQ(answer.rfind("Result=", 0), 0u);
    EXPECT_EQ(qor::ParseWait(answer.substr(7)), wait) << answer;
  }
}

}  // namespace
