// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The text work of a call (choosing the wait and writing the answer) for a few command
// shapes, beside the plain C-library route a host might write for the same job.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/command.h"

namespace {

const std::string kLongest = std::string(195, 'k') + "=250";

const char* Shape(std::int64_t index) {
  switch (index) {
    case 0:
      return "wait=250";
    case 1:
      return "a_rather_long_key_that_a_host_might_use_for_clarity=250";
    case 2:
      return "wait=  \t 250";
    case 3:
      return "wait=random";
    default:
      return kLongest.c_str();
  }
}

const char* const kShapeNames[] = {"short", "long key", "leading space", "random", "199 chars"};

int FixedDraw() { return 4242; }

void Ours(benchmark::State& state) {
  const char* command = Shape(state.range(0));
  state.SetLabel(kShapeNames[state.range(0)]);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Benchmark's own idiom
    const std::int32_t wait = qor::SelectWait(command, FixedDraw);
    qor::Answer answer = qor::FormatResult(wait);
    benchmark::DoNotOptimize(answer.text);
  }
}

// strchr, strcmp, atoi and snprintf: what the same rules cost written the obvious C way.
void CLibrary(benchmark::State& state) {
  const char* command = Shape(state.range(0));
  state.SetLabel(kShapeNames[state.range(0)]);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Benchmark's own idiom
    const char* equals = std::strchr(command, '=');
    int wait = 0;
    if (equals != nullptr && equals != command) {
      const bool random = std::strcmp(equals + 1, "random") == 0;
      // atoi is the C way that this baseline measures.
      wait = random ? FixedDraw() % 10000 + 1 : std::atoi(equals + 1);  // NOLINT(cert-err34-c)
    }
    char answer[32];
    (void)std::snprintf(answer, sizeof answer, "Result=%d", wait);  // always fits: 18 < 32
    benchmark::DoNotOptimize(answer);
  }
}

BENCHMARK(Ours)->DenseRange(0, 4);
BENCHMARK(CLibrary)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
