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

// Alternates batches of qor calls and of bare yields, so that both see the same machine.
Row CallCost(bool smoke) {
  const int rounds = smoke ? 3 : 41;
  const int batch = smoke ? 100 : 20000;
  std::vector<double> ours;
  std::vector<double> bare;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ours_turn = (turn == 0) == (round % 2 == 0);
      const auto start = Clock::now();
      if (ours_turn) {
        for (int i = 0; i < batch; ++i) Call("wait=0");
      } else {
        for (int i = 0; i < batch; ++i) qor::bench::BareYield();
      }
      (ours_turn ? ours : bare).push_back(Microseconds(Clock::now() - start) * 1000.0 / batch);
    }
  }
  const double ratio = Median(ours) / Median(bare);
  return {"call with wait=0 (ns, median of " + std::to_string(rounds) + " batches)",
          Format("%.0f", Median(ours)), Format("%.0f", Median(bare)), Format("ratio %.3f", ratio),
          "ratio <= 1.10"};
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
  rows.push_back(CallCost(smoke));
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
