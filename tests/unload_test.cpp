// Loads and unloads the library many times through the operating system's loader, and runs
// many short-lived threads through it, as LabVIEW and test executives do, watching the C
// runtime's heap: once the first round has paid for whatever the process sets up on first
// use, no later round may leave the heap any fuller. A plain program: the library path is its
// argument, and optionally the bytes that one load may keep for a cause known to lie outside
// the library's own code; it prints a line per check and a closing count.
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "heap.h"
#include "library.h"
#include "report.h"

namespace {

using qor::test::Check;
using qor::test::HeapInUse;

constexpr int kRounds = 5;
constexpr int kPerRound = 100;

bool CallOnce(qor::host::Function function) {
  char* answer = function("wait=0");
  const bool ok = answer != nullptr && std::string(answer) == "Result=0";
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

// Runs `cycle` kPerRound times a round, and checks that the heap after each round is no
// fuller than after the first, give or take `allowed` bytes a cycle.
template <typename Cycle>
void CheckHeapStaysFlat(const std::string& what, std::size_t allowed, Cycle cycle) {
  // Reserved up front: the figures themselves must not move the heap.
  std::vector<std::size_t> heap;
  heap.reserve(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) {
      if (!cycle()) {
        Check(false, what + ": a cycle failed");
        return;
      }
    }
    heap.push_back(HeapInUse());
  }
  std::string figures;
  for (const std::size_t bytes : heap) figures += " " + std::to_string(bytes);
  bool flat = true;
  for (std::size_t round = 0; round < heap.size(); ++round) {
    flat = flat && heap[round] <= heap.front() + round * kPerRound * allowed;
  }
  Check(flat, what + ": heap in use after each round of " + std::to_string(kPerRound) +
                  " (bytes):" + figures +
                  (allowed != 0 ? ", allowed " + std::to_string(allowed) + " a cycle" : ""));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY [BYTES_A_LOAD_MAY_KEEP]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const std::size_t allowed_per_load = argc == 3 ? std::stoul(argv[2]) : 0;

  CheckHeapStaysFlat("load, call, unload", allowed_per_load,
                     [path] { return LoadCallUnload(path); });

  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(path, error);
  if (!Check(library != nullptr, "loads for the thread rounds" + error)) return qor::test::Summary();
  qor::host::Function function = qor::host::FindFunction(library, "QOR_Function", error);
  if (!Check(function != nullptr, "resolves QOR_Function" + error)) return qor::test::Summary();
  CheckHeapStaysFlat("a thread that starts, calls and ends", 0, [function] {
    bool ok = false;
    std::thread([&] { ok = CallOnce(function); }).join();
    return ok;
  });
  qor::host::CloseLibrary(library);
  return qor::test::Summary();
}
