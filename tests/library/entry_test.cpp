// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The exported function as a host sees it: linked against the built library, with real
// pauses. Timing checks promise only what the call promises: it never returns early. Their
// upper bounds are loose on purpose (schedulers, Wine, sanitizers) and only catch a wait
// that is wrong by a wide margin, such as a negative count taken as "forever".
#include "qor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "guard_page.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Timed {
  std::string answer;
  double ms;
};

Timed TimedCall(const char* command) {
  const auto start = Clock::now();
  char* answer = QOR_Function(command);
  const Milliseconds took = Clock::now() - start;
  EXPECT_NE(answer, nullptr);
  Timed timed{answer != nullptr ? answer : "", took.count()};
  std::free(answer);
  return timed;
}

TEST(QorFunction, null_command_answers_zero) { EXPECT_EQ(TimedCall(nullptr).answer, "Result=0"); }

// A wait of a second or more takes its seconds apart from its milliseconds on the way to the
// system's sleep.
TEST(QorFunction, waits_at_least_the_time_asked) {
  for (const int wait : {250, 1500}) {
    const std::string command = "wait=" + std::to_string(wait);
    const Timed timed = TimedCall(command.c_str());
    EXPECT_EQ(timed.answer, "Result=" + std::to_string(wait));
    EXPECT_GE(timed.ms, wait);
    EXPECT_LT(timed.ms, wait + 5000.0);
  }
}

// The bad-input table, through the export: each answer comes back at once.
TEST(QorFunction, answers_commands_that_name_no_wait_with_zero_at_once) {
  const std::string too_long = std::string(198, 'k') + "=5";
  for (const char* command :
       {"", "250", "random", "=5", "wait=", "k=abc", "k=Random", "x=random=3", too_long.c_str()}) {
    const Timed timed = TimedCall(command);
    EXPECT_EQ(timed.answer, "Result=0") << command;
    EXPECT_LT(timed.ms, 2000.0) << command;
  }
}

TEST(QorFunction, negative_waits_return_at_once_and_are_reported) {
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"wait=-1", "Result=-1"},  // INFINITE, if it reached Windows' Sleep unchanged
      {"wait=-5", "Result=-5"},
      {"wait=-2147483648", "Result=-2147483648"},
      {"wait=-99999999999", "Result=-2147483648"},
  };
  for (const auto& c : cases) {
    const Timed timed = TimedCall(c.command);
    EXPECT_EQ(timed.answer, c.answer);
    EXPECT_LT(timed.ms, 2000.0) << c.command;
  }
}

// Picks a seed whose first draw means a short wait, so the test can afford the real pause.
unsigned ShortSeed() {
  for (unsigned seed = 1;; ++seed) {
    std::srand(seed);
    if (std::rand() % 10000 < 40) return seed;
  }
}

TEST(QorFunction, random_waits_what_it_reports_and_draws_once) {
  const unsigned seed = ShortSeed();
  std::srand(seed);
  const int first = std::rand();
  const int second = std::rand();

  std::srand(seed);
  const Timed timed = TimedCall("wait=random");
  const int wait = first % 10000 + 1;
  EXPECT_EQ(timed.answer, "Result=" + std::to_string(wait));
  EXPECT_GE(timed.ms, wait);
  EXPECT_EQ(std::rand(), second) << "the call drew more than one number";
}

TEST(QorFunction, blocks_each_caller_only_for_its_own_wait) {
  constexpr int kThreads = 50;
  constexpr double kWait = 200.0;
  std::vector<std::string> answers(kThreads);
  std::vector<double> took(kThreads);
  const auto start = Clock::now();
  {
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const Timed timed = TimedCall("wait=200");
        answers[static_cast<std::size_t>(i)] = timed.answer;
        took[static_cast<std::size_t>(i)] = timed.ms;
      });
    }
  }
  const Milliseconds all = Clock::now() - start;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answers[static_cast<std::size_t>(i)], "Result=200");
    EXPECT_GE(took[static_cast<std::size_t>(i)], kWait);
  }
  // Serialised calls would take kThreads * kWait = 10 s.
  EXPECT_LT(all.count(), kWait * kThreads / 4);
}

TEST(QorFunction, reads_nothing_past_an_unterminated_command) {
  char* command = qor::test::BytesBeforeGuardPage(200);
  std::memset(command, '7', 200);
  command[0] = 'k';
  command[1] = '=';
  EXPECT_EQ(TimedCall(command).answer, "Result=0");
}

TEST(QorFunction, reads_a_full_199_character_command_that_ends_at_a_guard_page) {
  char* command = qor::test::BytesBeforeGuardPage(200);
  std::memset(command, 'k', 200);
  std::memcpy(command + 196, "=12", 4);  // 199 characters and the NUL, which is the last byte
  EXPECT_EQ(TimedCall(command).answer, "Result=12");
}

TEST(QorFunction, returns_a_fresh_block_the_caller_owns) {
  char* first = QOR_Function("wait=0");
  char* second = QOR_Function("wait=0");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "Result=0");
  EXPECT_STREQ(second, "Result=0");
  std::free(first);
  std::free(second);
}

}  // namespace
