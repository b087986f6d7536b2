// Loads and unloads the library many times through the operating system's loader, and runs
// many short-lived threads through it, as LabVIEW and test executives do, watching what the
// process holds: once the first round has paid for whatever the process sets up on first use,
// no later round may leave the C heap any fuller or more handles open. A plain program: the
// library path is its argument, then optionally the bytes and handles that one load may keep
// for a cause known to lie outside the library's own code; it prints a line per check and a
// closing count.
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

constexpr int kRounds = 5;
constexpr int kPerRound = 100;

// The process itself (Wine's services, the C runtime) may take the odd block or handle at any
// time, once. A leak of even the smallest block (16 bytes) or of one handle a cycle grows past
// these margins sixteenfold and more over the later rounds.
constexpr std::size_t kHeapMargin = 1024;
constexpr std::size_t kHandleMargin = 16;

struct Held {
  std::size_t heap;
  std::size_t handles;
};

Held Holding() { return {qor::test::HeapInUse(), qor::test::NextHandle()}; }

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

std::string Figures(const std::vector<Held>& held, std::size_t Held::*what) {
  std::string figures;
  for (const Held& h : held) figures += " " + std::to_string(h.*what);
  return figures;
}

// Runs `cycle` kPerRound times a round, and checks that the process holds no more after each
// round than after the first, give or take the margins and what `allowed` grants a cycle.
template <typename Cycle>
void CheckNothingAccumulates(const std::string& what, Held allowed, Cycle cycle) {
  // Reserved up front: the figures themselves must not move the heap.
  std::vector<Held> held;
  held.reserve(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) {
      if (!cycle()) {
        Check(false, what + ": a cycle failed");
        return;
      }
    }
    held.push_back(Holding());
  }
  bool heap_flat = true;
  bool handles_flat = true;
  for (std::size_t round = 0; round < held.size(); ++round) {
    const std::size_t cycles = round * kPerRound;
    heap_flat = heap_flat &&
                held[round].heap <= held.front().heap + kHeapMargin + cycles * allowed.heap;
    handles_flat = handles_flat && held[round].handles <=
                                       held.front().handles + kHandleMargin + cycles * allowed.handles;
  }
  const std::string rounds = " after each round of " + std::to_string(kPerRound) + ":";
  Check(heap_flat, what + ": heap in use (bytes)" + rounds + Figures(held, &Held::heap) +
                       (allowed.heap != 0 ? ", allowed " + std::to_string(allowed.heap) +
                                                " a cycle" : ""));
  Check(handles_flat, what + ": next handle" + rounds + Figures(held, &Held::handles) +
                          (allowed.handles != 0 ? ", allowed " + std::to_string(allowed.handles) +
                                                      " a cycle" : ""));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY [BYTES HANDLES]   (what a load may keep)\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const Held allowed_per_load =
      argc == 4 ? Held{std::stoul(argv[2]), std::stoul(argv[3])} : Held{0, 0};

  CheckNothingAccumulates("load, call, unload", allowed_per_load,
                          [path] { return LoadCallUnload(path); });

  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(path, error);
  if (!Check(library != nullptr, "loads for the thread rounds" + error)) {
    return qor::test::Summary();
  }
  qor::host::Function function = qor::host::FindFunction(library, "QOR_Function", error);
  if (!Check(function != nullptr, "resolves QOR_Function" + error)) return qor::test::Summary();
  CheckNothingAccumulates("a thread that starts, calls and ends", Held{0, 0}, [function] {
    bool ok = false;
    std::thread([&] { ok = CallOnce(function); }).join();
    return ok;
  });
  qor::host::CloseLibrary(library);
  return qor::test::Summary();
}
