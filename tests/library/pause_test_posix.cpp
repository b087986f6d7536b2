// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The POSIX pause without the real clock: its deadline at chosen instants, and which of the
// system's calls it makes for a wait. Linked with the clock, the sleep and the yield wrapped,
// so that the calls are counted where the pause really makes them; no test here waits.
#include <sched.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for clock_nanosleep

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "pause.h"
#include "pause_posix.h"

namespace {

// While a test holds it, this thread's clock stands at `now` and its sleeps return at once,
// the first `interruptions` of them with EINTR, as after a signal; other threads (a
// sanitizer's own) see the real calls throughout.
struct FakeSystem {
  timespec now{};
  int interruptions = 0;
  int yields = 0;
  std::vector<timespec> deadlines;
  int clock = -1;
  int flags = -1;
};
thread_local FakeSystem* fake = nullptr;

}  // namespace

// The linker's --wrap routes each call to the first name and the real one to the second.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __real_clock_gettime(clockid_t clock, timespec* now);
extern "C" int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* deadline,
                                      timespec* left);
extern "C" int __real_sched_yield();

extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* now) {
  if (fake == nullptr) return __real_clock_gettime(clock, now);
  *now = fake->now;
  return 0;
}

extern "C" int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* deadline,
                                      timespec* left) {
  if (fake == nullptr) return __real_clock_nanosleep(clock, flags, deadline, left);
  fake->deadlines.push_back(*deadline);
  fake->clock = static_cast<int>(clock);
  fake->flags = flags;
  if (fake->interruptions > 0) {
    --fake->interruptions;
    return EINTR;
  }
  return 0;
}

extern "C" int __wrap_sched_yield() {
  if (fake == nullptr) return __real_sched_yield();
  ++fake->yields;
  return 0;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Runs the pause for `wait` against `system`, and leaves in it what the pause asked for.
void PauseUnder(FakeSystem& system, std::int32_t wait) {
  fake = &system;
  qor::PauseThread(wait);
  fake = nullptr;
}

struct DeadlineCase {
  timespec now;
  std::int32_t wait;
  timespec deadline;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
  *os << c.now.tv_sec << "s" << c.now.tv_nsec << "ns_plus_" << c.wait << "ms";
}

class DeadlineTest : public testing::TestWithParam<DeadlineCase> {};

TEST_P(DeadlineTest, lies_the_wait_after_now_with_nanoseconds_below_a_second) {
  const timespec deadline = qor::DeadlineAfter(GetParam().now, GetParam().wait);
  EXPECT_EQ(deadline.tv_sec, GetParam().deadline.tv_sec);
  EXPECT_EQ(deadline.tv_nsec, GetParam().deadline.tv_nsec);
}

const DeadlineCase kDeadlines[] = {
    {{5, 0}, 1, {5, 1'000'000}},
    {{5, 0}, 999, {5, 999'000'000}},
    {{5, 0}, 1000, {6, 0}},
    {{5, 600'000'000}, 1500, {7, 100'000'000}},
    // The nanoseconds reaching one second exactly carry, as just below they do not.
    {{5, 999'000'000}, 1, {6, 0}},
    {{5, 998'999'999}, 1, {5, 999'999'999}},
    {{5, 999'999'999}, 1, {6, 999'999}},
    {{5, 500'000'000}, 1500, {7, 0}},
    {{5, 999'999'999}, std::numeric_limits<std::int32_t>::max(), {2'147'489, 646'999'999}},
};
INSTANTIATE_TEST_SUITE_P(Deadlines, DeadlineTest, testing::ValuesIn(kDeadlines));

// A timed sleep of zero still costs the kernel's timer slack, tens of microseconds; a wait
// of 0 or below must cost only the yield.
TEST(PauseThread, yields_once_for_a_wait_of_zero_or_below_and_never_sleeps) {
  for (const std::int32_t wait : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    FakeSystem system;
    PauseUnder(system, wait);
    EXPECT_EQ(system.yields, 1) << wait;
    EXPECT_TRUE(system.deadlines.empty()) << wait;
  }
}

TEST(PauseThread, sleeps_to_one_deadline_on_the_monotonic_clock_through_signals) {
  FakeSystem system;
  system.now = {100, 999'000'000};
  system.interruptions = 2;
  PauseUnder(system, 1);
  EXPECT_EQ(system.yields, 0);
  EXPECT_EQ(system.clock, static_cast<int>(CLOCK_MONOTONIC));
  EXPECT_EQ(system.flags, TIMER_ABSTIME);
  ASSERT_EQ(system.deadlines.size(), 3u);
  for (const timespec& deadline : system.deadlines) {
    EXPECT_EQ(deadline.tv_sec, 101);
    EXPECT_EQ(deadline.tv_nsec, 0);
  }
}

}  // namespace
