// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Loads and unloads the library many times through the operating system's loader, and runs
// many short-lived threads through it, as LabVIEW and test executives do, watching everything
// the process hands out that a load or a call could keep: once the first round has paid for
// whatever the process sets up on first use, no later round may hold more of any of them.
// There are more load cycles than a Windows process has TLS slots, so a slot kept per load
// ends the run outright rather than only showing in the figures. A plain program: the library
// path is its argument, then --throws for the library that answers through a throw of its own;
// it prints a line per check and a closing count.
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "accounting.h"
#include "child/library.h"
#include "load.h"
#include "report.h"

namespace {

using qor::test::Check;

constexpr std::size_t kRounds = 5;

// The library that throws inside each call exercises its exception machinery on every cycle,
// and marks the answer to show that it did.
bool throws = false;

bool CallOnce(qor::host::Function function) {
  char* answer = function("wait=0");
  const bool ok = answer != nullptr && std::string(answer) == (throws ? "Caught=0" : "Result=0");
  qor::host::ReleaseAnswer(answer);
  return ok;
}

bool LoadCallUnload(const char* path) {
  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(path, error);
  if (library == nullptr) {
    std::printf("cannot load: %s\n", error.c_str());
    return false;
  }
  qor::host::Function function = qor::host::FindFunction(library, "QOR_Function", error);
  const bool ok = function != nullptr && CallOnce(function);
  qor::host::CloseLibrary(library);
  return ok;
}

// Runs `cycle` `per_round` times a round, and checks that nothing accumulates over the rounds.
template <typename Cycle>
void CheckNothingAccumulates(const std::string& what, std::size_t per_round, Cycle cycle) {
  std::vector<std::size_t> held;
  held.reserve(kRounds * qor::host::Resources().size());
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < per_round; ++i) {
      if (!cycle()) {
        Check(false, what + ": cycle " + std::to_string(round * per_round + i) + " failed");
        return;
      }
    }
    qor::test::RecordRound(held);
  }
  qor::test::CheckNothingGrew(what + " (" + std::to_string(per_round) + " a round)", held);
}

}  // namespace

int main(int argc, char** argv) {
  throws = argc == 3 && std::string(argv[2]) == "--throws";
  if (argc != 2 && !throws) {
    (void)std::fprintf(stderr, "usage: %s LIBRARY [--throws]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];

  CheckNothingAccumulates("load, call, unload", 250, [path] { return LoadCallUnload(path); });

  const qor::test::Loaded loaded = qor::test::LoadQor(path);
  const qor::host::Function function = loaded.function;
  if (function == nullptr) return qor::test::Summary();
  CheckNothingAccumulates("a thread that starts, calls and ends", 100, [function] {
    bool ok = false;
    std::thread([&] { ok = CallOnce(function); }).join();
    return ok;
  });
  qor::host::CloseLibrary(loaded.library);
  return qor::test::Summary();
}
