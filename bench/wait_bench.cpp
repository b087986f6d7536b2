// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Measures what qor adds to the wait a host would otherwise make itself: the cost of a call,
// how exactly it waits, whether signals stretch the wait, and many callers at once. Every
// figure is printed beside its bare baseline, measured in the same run and interleaved with
// it, because absolute times vary between machines and only the comparison carries over.
// Usage: wait_bench [--smoke]   (--smoke: a few iterations, to prove it still runs)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baseline.h"
#include "qor.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

void Call(const char* command) { std::free(QOR_Function(command)); }

struct Row {
  std::string measure;
  std::string ours;
  std::string baseline;
  std::string comparison;
  std::string target;
};

std::string Format(const char* format, double value) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, value);
  // A figure cut short would be a wrong figure.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) std::abort();
  return text;
}

// The least a call with a wait of 0 can cost: the bare yield, and the one block it must hand
// over, of the answer's size ("Result=0" and its NUL). The volatile keeps the compiler from
// dropping the allocation as unused.
void Floor() {
  qor::bench::BareYield();
  void* volatile block = std::malloc(9);
  std::free(block);
}

// Nanoseconds per call of `what`, over one batch.
double TimeBatch(void (*what)(), int batch) {
  const auto start = Clock::now();
  for (int i = 0; i < batch; ++i) what();
  return Microseconds(Clock::now() - start) * 1000.0 / batch;
}

// Times the call, the bare yield and the floor back to back in every round, in an order that
// rotates, so that all three see the same machine; each comparison is the median of the
// rounds' own ratios.
std::vector<Row> CallCost(bool smoke) {
  const int rounds = smoke ? 3 : 41;
  const int batch = smoke ? 100 : 20000;
  void (*const contenders[])() = {[] { Call("wait=0"); }, qor::bench::BareYield, Floor};
  std::vector<double> times[3];
  std::vector<double> over_yield;
  std::vector<double> over_floor;
  for (int round = 0; round < rounds; ++round) {
    double round_times[3];
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (round + turn) % 3;
      round_times[which] = TimeBatch(contenders[which], batch);
      times[which].push_back(round_times[which]);
    }
    over_yield.push_back(round_times[0] / round_times[1]);
    over_floor.push_back(round_times[0] / round_times[2]);
  }
  const std::string measure =
      "call with wait=0 (ns, median of " + std::to_string(rounds) + " batches)";
  return {{measure, Format("%.0f", Median(times[0])), Format("%.0f", Median(times[1])),
           Format("ratio %.3f", Median(over_yield)), "information"},
          {measure + " against its floor", Format("%.0f", Median(times[0])),
           Format("%.0f (", Median(times[2])) + qor::bench::FloorName() + ")",
           Format("ratio %.3f", Median(over_floor)), qor::bench::FloorTarget()}};
}

std::vector<Row> Overshoot(bool smoke) {
  std::vector<Row> rows;
  for (const int ms : {1, 10, 100}) {
    const int count = smoke ? 2 : (ms == 1 ? 300 : ms == 10 ? 100 : 50);
    const std::string command = "wait=" + std::to_string(ms);
    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < 2 * count; ++i) {
      const bool ours_turn = (i % 2 == 0) == (i / 2 % 2 == 0);
      const auto start = Clock::now();
      if (ours_turn) {
        Call(command.c_str());
      } else {
        qor::bench::BareSleep(ms);
      }
      (ours_turn ? ours : bare).push_back(Microseconds(Clock::now() - start) - ms * 1000.0);
    }
    rows.push_back({"overshoot of " + std::to_string(ms) +
                        " ms (us, median / p99, n=" + std::to_string(count) + ")",
                    Format("%.1f", Median(ours)) + " / " + Format("%.1f", Percentile(ours, 0.99)),
                    Format("%.1f", Median(bare)) + " / " + Format("%.1f", Percentile(bare, 0.99)),
                    Format("median %+.1f us", Median(ours) - Median(bare)), "median within 10 us"});
  }
  return rows;
}

Row SignalStorm() {
  const double ours = qor::bench::TimeUnderSignalStorm([] { Call("wait=200"); }, 1000);
  if (ours < 0) {
    return {"200 ms under a signal every 1 ms (ms over 200)", "n/a", "n/a",
            "no signals on this system", "within 1 ms"};
  }
  const double bare =
      qor::bench::TimeUnderSignalStorm(qor::bench::RestartingRelativeSleep200, 1000);
  return {"200 ms under a signal every 1 ms (ms over 200)", Format("%.2f", ours - 200.0),
          Format("%.2f (sleep_for)", bare - 200.0), Format("%+.2f ms", ours - bare), "within 1 ms"};
}

// Holds every caller back until all of them have started, so that the clock starts only when
// they are ready to wait at the same time. A mutex and condition variable, not the standard
// library's latch: on Windows, MinGW's libstdc++ builds that on its atomic-wait fallback, which
// loses wake-ups and hung the run now and then.
class StartGate {
 public:
  explicit StartGate(int callers) : waiting_for_(callers) {}

  // Called by each caller; returns once the gate opens.
  void Arrive() {
    std::unique_lock lock(mutex_);
    if (--waiting_for_ == 0) changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }

  // Called by the timer; returns once every caller has arrived, and lets them all go.
  void OpenWhenAllArrived() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_for_ == 0; });
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_for_;
  bool open_ = false;
};

double ManyCallers(int threads, void (*wait)()) {
  StartGate gate(threads);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&] {
      gate.Arrive();
      wait();
    });
  }
  gate.OpenWhenAllArrived();
  const auto start = Clock::now();
  for (auto& thread : pool) thread.join();
  return Microseconds(Clock::now() - start) / 1000.0;
}

// Alternates whole rounds, so that neither side alone pays for the first thread stacks.
Row ManyCallers(bool smoke) {
  const int threads = smoke ? 20 : 1000;
  const int rounds = smoke ? 1 : 5;
  std::vector<double> ours;
  std::vector<double> bare;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0)) {
        ours.push_back(ManyCallers(threads, [] { Call("wait=100"); }));
      } else {
        bare.push_back(ManyCallers(threads, [] { qor::bench::BareSleep(100); }));
      }
    }
  }
  return {std::to_string(threads) +
              " threads waiting 100 ms (ms until the last returns, median of " +
              std::to_string(rounds) + ")",
          Format("%.1f", Median(ours)), Format("%.1f", Median(bare)),
          Format("ratio %.3f", Median(ours) / Median(bare)), "within 10%"};
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  std::vector<Row> rows;
  for (Row& row : CallCost(smoke)) rows.push_back(row);
  for (Row& row : Overshoot(smoke)) rows.push_back(row);
  rows.push_back(SignalStorm());
  rows.push_back(ManyCallers(smoke));

  std::printf("| measure | qor | baseline (%s) | comparison | target |\n",
              qor::bench::BaselineNames());
  std::printf("| --- | --- | --- | --- | --- |\n");
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s |\n", row.measure.c_str(), row.ours.c_str(),
                row.baseline.c_str(), row.comparison.c_str(), row.target.c_str());
  }
  return 0;
}
