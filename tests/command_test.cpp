// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "command/command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

int draws = 0;
int next_draw = 0;
int CountingDraw() {
  ++draws;
  return next_draw;
}

struct CommandCase {
  const char* command;
  std::int32_t wait;
};

// Test names hold the command, so they must read the same on every run and every terminal:
// bytes outside printable ASCII are written as escapes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << '"';
  for (const char* at = c.command; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      *os << *at;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xf];
    }
  }
  *os << '"';
}

class SelectWaitTest : public testing::TestWithParam<CommandCase> {};

// None of these commands is "random", so none may draw.
TEST_P(SelectWaitTest, gives_the_wait_its_value_spells_without_drawing) {
  draws = 0;
  EXPECT_EQ(qor::SelectWait(GetParam().command, CountingDraw), GetParam().wait);
  EXPECT_EQ(draws, 0);
}

const CommandCase kCommands[] = {
    {"wait=250", 250},
    {"w=0", 0},
    {"k=-5", -5},
    {"k=+42", 42},
    {"k= \t\n\v\f\r17", 17},  // the C white space atoi skips
    {"k=12abc", 12},
    {"k=1=2", 1},
    {"k=007", 7},
    {"k=1:", 1},  // ':' is the byte after '9', and no digit
    {"k=:", 0},
    {"wait=2:5", 2},
    {"key = 250", 250},  // neither side is trimmed; the conversion skips the value's space
    {"random=3", 3},     // "random" as the key is just a key
    // Keys on either side of the length where the search changes its method.
    {"fifteen_chars__=15", 15},
    {"sixteen_chars___=16", 16},
    {"seventeen_chars__=17", 17},
    {"sixteen_chars_no_equals", 0},
    {"sixteen_chars___=", 0},
    {"sixteen_chars___=1=2", 1},  // past the first 16 characters, too, the first "=" divides
    {"a_key_of_16_char=random=3", 0},
    // No wait named: no "=", an empty key, an empty value, or a value with no number.
    {"", 0},
    {"250", 0},
    {"random", 0},
    {"=250", 0},
    {"=random", 0},
    {"wait=", 0},
    {"k=abc", 0},
    {"k=-", 0},
    {"k=+-3", 0},
    {"k= +", 0},
    {"k=\2405", 0},  // 0xA0, a byte outside ASCII, is no white space (in octal, so 5 ends it)
    {"a==5", 0},
    {"a=b=7", 0},
    // Not the keyword: converted as a number, which it is not.
    {"k=Random", 0},
    {"k=RANDOM", 0},
    {"k=random ", 0},
    {"k= random", 0},
    {"k=rand", 0},
    {"x=random=3", 0},
    {"k=random3", 0},
    // Outside the 32-bit range the value saturates instead of wrapping.
    {"k=2147483647", kMax},
    {"k=2147483648", kMax},
    {"k=99999999999", kMax},
    {"k=99999999999999999999999999999999", kMax},
    {"k=-2147483648", kMin},
    {"k=-2147483649", kMin},
    {"k=-99999999999", kMin},
    {"k=000000000000000000002147483647", kMax},
};
INSTANTIATE_TEST_SUITE_P(Commands, SelectWaitTest, testing::ValuesIn(kCommands));

struct DrawCase {
  int drawn;
  std::int32_t wait;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << "drawn_" << c.drawn; }

class RandomWaitTest : public testing::TestWithParam<DrawCase> {};

TEST_P(RandomWaitTest, maps_one_draw_into_1_to_10000) {
  draws = 0;
  next_draw = GetParam().drawn;
  EXPECT_EQ(qor::SelectWait("wait=random", CountingDraw), GetParam().wait);
  EXPECT_EQ(draws, 1);
}

const DrawCase kDraws[] = {
    {0, 1}, {1, 2}, {9999, 10000}, {10000, 1}, {12345, 2346}, {32767, 2768}, {kMax, 3648},
};
INSTANTIATE_TEST_SUITE_P(Draws, RandomWaitTest, testing::ValuesIn(kDraws));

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
