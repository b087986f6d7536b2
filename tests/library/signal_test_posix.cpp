// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A signal handled by the waiting thread must not cut its wait short: the host (LabVIEW's
// runtime, a profiler, a Python interpreter) may well send some during a long wait.
#include <pthread.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for sigaction

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "qor.h"

namespace {

std::atomic<int> handled{0};
void CountSignal(int) { handled.fetch_add(1, std::memory_order_relaxed); }

TEST(QorFunction, waits_out_signals_delivered_during_the_wait) {
  struct sigaction action {};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: each signal interrupts the sleep
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  std::atomic<bool> done{false};
  pthread_t waiter_handle{};
  std::atomic<bool> started{false};
  std::string answer;
  double took_ms = 0;
  std::thread waiter([&] {
    waiter_handle = pthread_self();
    started = true;
    const auto start = std::chrono::steady_clock::now();
    char* result = QOR_Function("wait=300");
    took_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    answer = result != nullptr ? result : "";
    std::free(result);
    done = true;
  });
  while (!started) std::this_thread::yield();
  while (!done) {
    pthread_kill(waiter_handle, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  waiter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(answer, "Result=300");
  EXPECT_GT(handled.load(), 10);
  EXPECT_GE(took_ms, 300.0);
}

}  // namespace
