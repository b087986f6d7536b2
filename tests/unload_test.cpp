// Loads and unloads the library many times through the operating system's loader, and runs
// many short-lived threads through it, as LabVIEW and test executives do, watching everything
// the process hands out that a load or a call could keep: once the first round has paid for
// whatever the process sets up on first use, no later round may hold more of any of them.
// There are more load cycles than a Windows process has TLS slots, so a slot kept per load
// ends the run outright rather than only showing in the figures. A plain program: the library
// path is its argument, then --heap-refuses for a library that must answer null; it prints a line per check and a closing count.
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "report.h"
#include "resources.h"

namespace {

using qor::test::Check;
using qor::test::Resources;

constexpr std::size_t kRounds = 5;

// The process itself (Wine's services, the C runtime) may take the odd block, handle or slot
// at any time, once. A leak of even the smallest block (16 bytes) or of one handle or slot a
// cycle grows past these margins many times over by the last round.
constexpr std::size_t kHeapMargin = 1024;
constexpr std::size_t kCountMargin = 16;

// A library built with a heap that refuses every answer throws inside each call and answers
// null; that exercises its exception machinery on every cycle.
bool heap_refuses = false;

bool CallOnce(qor::host::Function function) {
  char* answer = function("wait=0");
  const bool ok = heap_refuses ? answer == nullptr
                               : answer != nullptr && std::string(answer) == "Result=0";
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

// Runs `cycle` `per_round` times a round, and checks that after each round the process holds
// no more of any resource than after the first, give or take the margins.
template <typename Cycle>
void CheckNothingAccumulates(const std::string& what, std::size_t per_round, Cycle cycle) {
  const std::size_t kinds = Resources().size();
  // Reserved up front: the figures themselves must not move the heap.
  std::vector<std::size_t> held(kRounds * kinds);
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < per_round; ++i) {
      if (!cycle()) {
        Check(false, what + ": cycle " + std::to_string(round * per_round + i) + " failed");
        return;
      }
    }
    for (std::size_t kind = 0; kind < kinds; ++kind) {
      held[round * kinds + kind] = Resources()[kind].held();
    }
  }
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    const std::size_t margin = kind == 0 ? kHeapMargin : kCountMargin;
    bool flat = true;
    std::string figures;
    for (std::size_t round = 0; round < kRounds; ++round) {
      const std::size_t now = held[round * kinds + kind];
      flat = flat && now <= held[kind] + margin;
      figures += " " + std::to_string(now);
    }
    Check(flat, what + ": " + Resources()[kind].name + " after each round of " +
                    std::to_string(per_round) + ":" + figures);
  }
}

}  // namespace

int main(int argc, char** argv) {
  heap_refuses = argc == 3 && std::string(argv[2]) == "--heap-refuses";
  if (argc != 2 && !heap_refuses) {
    std::fprintf(stderr, "usage: %s LIBRARY [--heap-refuses]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];

  CheckNothingAccumulates("load, call, unload", 250, [path] { return LoadCallUnload(path); });

  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(path, error);
  if (!Check(library != nullptr, "loads for the thread rounds" + error)) {
    return qor::test::Summary();
  }
  qor::host::Function function = qor::host::FindFunction(library, "QOR_Function", error);
  if (!Check(function != nullptr, "resolves QOR_Function" + error)) return qor::test::Summary();
  CheckNothingAccumulates("a thread that starts, calls and ends", 100, [function] {
    bool ok = false;
    std::thread([&] { ok = CallOnce(function); }).join();
    return ok;
  });
  qor::host::CloseLibrary(library);
  return qor::test::Summary();
}
