// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "inspect.h"
#include "output.h"
#include "platform.h"
#include "resources.h"
#include "sha256.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int held = 0;
int failed = 0;
std::vector<std::string> failures;

void Report(bool ok, const std::string& what) {
  Print("  %-6s  %s\n", ok ? "ok" : "FAILED", what.c_str());
  (void)std::fflush(stdout);
  ++(ok ? held : failed);
  if (!ok) failures.push_back(what);
}

void Fact(const char* label, const std::string& value) {
  Print("  %-10s %s\n", label, value.c_str());
}

// Prints `text` as a paragraph of short lines, each indented by `indent` spaces.
void Paragraph(const std::string& text, std::size_t indent) {
  constexpr std::size_t kWidth = 92;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.size();
    if (end - at > kWidth - indent) {
      end = text.rfind(' ', at + kWidth - indent);
      if (end == std::string::npos || end <= at) end = text.find(' ', at + kWidth - indent);
      if (end == std::string::npos) end = text.size();
    }
    Print("%*s%s\n", static_cast<int>(indent), "", text.substr(at, end - at).c_str());
    at = end + 1;
  }
}

std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FileSha256(const std::string& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return "unknown (cannot read the file)";
  Sha256 digest;
  std::vector<unsigned char> chunk(std::size_t{64} * 1024);
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) digest.Add(chunk.data(), got);
  const bool read = std::ferror(file) == 0;
  (void)std::fclose(file);
  return read ? digest.Finish() : "unknown (cannot read the file)";
}

std::string Folder(const std::string& path) {
  const std::size_t slash =
      path.find_last_of(ThisProgram().system == Target::System::kWindows ? "/\\" : "/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// BUILD-INFO lies in the archive's share/doc/qor, and in a build tree beside bin/.
std::vector<std::string> BuildInfo(const std::string& library) {
  const std::string folder = Folder(library);
  for (const std::string& candidate :
       {folder + "/../share/doc/qor/BUILD-INFO", folder + "/../BUILD-INFO"}) {
    std::FILE* file = OpenFile(candidate, "r");
    if (file == nullptr) continue;
    std::vector<std::string> lines;
    char line[512];
    while (lines.size() < 16 && std::fgets(line, sizeof line, file) != nullptr) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      lines.push_back(text);
    }
    (void)std::fclose(file);
    return lines;
  }
  return {};
}

void DescribeLibrary(const std::string& path, const Inspection& inspection) {
  Print("Library\n");
  Fact("path:", AbsolutePath(path));
  Fact("SHA-256:", FileSha256(path));
  const std::string archive = ArchiveOf(inspection.target);
  Fact("target:",
       Describe(inspection.target) + (archive.empty() ? "" : ", of the " + archive + " archive"));
  const std::vector<std::string> build_info = BuildInfo(AbsolutePath(path));
  const std::string resource = VersionResource(path);
  if (!build_info.empty()) {
    for (const std::string& line : build_info) {
      if (line.rfind("qor ", 0) == 0) Fact("version:", line.substr(4) + " (BUILD-INFO)");
      if (line.rfind("commit: ", 0) == 0) Fact("commit:", line.substr(8));
    }
  } else {
    const std::string real = AbsolutePath(path);
    const std::string name = real.substr(real.find_last_of("/\\") + 1);
    if (!resource.empty()) {
      Fact("version:", resource + " (the DLL's version resource)");
    } else if (name.rfind("libqor.so.", 0) == 0) {
      Fact("version:", name.substr(10) + " (from the file's name)");
    } else {
      Fact("version:", "unknown");
    }
    Fact("commit:", "unknown: no BUILD-INFO beside the library (a lone copy); its archive has one");
  }
  Fact("hosts:",
       std::string(inspection.target.system == Target::System::kWindows ? "loads only into "
                                                                        : "loads into ") +
           HostsOf(inspection.target));
  if (inspection.target.system == Target::System::kWindows) {
    const bool wide = inspection.target.bits == 64;
    Paragraph("This check ran in a " + std::to_string(ThisProgram().bits) +
                  "-bit program, so it says nothing of " +
                  (wide ? "32-bit programs (32-bit LabVIEW)" : "64-bit programs (64-bit LabVIEW)") +
                  ": for those, run the " + (wide ? "windows-x86" : "windows-x64") +
                  " archive's qor-call on its own DLL.",
              13);
  }
}

void DescribeMachine() {
  Print("Machine\n");
  Fact("system:", SystemDescription());
  Fact("processor:", ProcessorDescription());
  Fact("program:", "qor-call " QOR_VERSION ", " + std::to_string(ThisProgram().bits) +
                       "-bit, of the " + ArchiveOf(ThisProgram()) + " archive");
  if (ThisProgram().system == Target::System::kLinux) {
    Fact("C library:", "glibc " + CLibraryVersion());
  }
}

std::string Answer(char* answer) {
  std::string text = answer != nullptr ? answer : "(null)";
  ReleaseAnswer(answer);
  return text;
}

// One call: the answer, and whether it took at least `wait` milliseconds.
bool Expect(Function function, const char* label, const char* command, const std::string& expected,
            int wait) {
  const Clock::time_point start = Clock::now();
  const std::string answer = Answer(function(command));
  const double took = Milliseconds(Clock::now() - start);
  const bool ok = answer == expected && took >= wait - EarlyByMs();
  std::string what = std::string(label) + " -> " + answer;
  if (answer != expected) what += " (expected " + expected + ")";
  if (took < wait - EarlyByMs()) what += Format(" after only %.2f ms", took);
  Report(ok, what);
  return ok;
}

// Exactly one draw from the process's own generator: seeded first, so that the draw is known
// (and short) rather than whatever an unseeded generator gives first.
void CheckRandom(Function function) {
  unsigned seed = 1;
  int draw = 0;
  for (; seed < 100000; ++seed) {
    std::srand(seed);
    draw = std::rand() % 10000 + 1;
    if (draw <= 40) break;
  }
  std::srand(seed);
  (void)std::rand();
  const int next = std::rand();
  std::srand(seed);
  const std::string expected = "Result=" + std::to_string(draw);
  const bool answered =
      Expect(function, "wait=random (seeded, one draw predicted)", "wait=random", expected, draw);
  if (answered) Report(std::rand() == next, "wait=random draws exactly one number");
}

void CheckCommands(Function function) {
  Print("Commands\n");
  const std::string long_199 = "wait=" + std::string(193, '0') + "7";
  const std::string long_200 = "wait=" + std::string(194, '0') + "7";
  struct Case {
    const char* label;
    const char* command;
    const char* expected;
    int wait;
  };
  const Case cases[] = {
      {"null command", nullptr, "Result=0", 0},
      {"empty command", "", "Result=0", 0},
      {"wait=5", "wait=5", "Result=5", 5},
      {"199 characters, wait 7", long_199.c_str(), "Result=7", 7},
      {"200 characters (too long)", long_200.c_str(), "Result=0", 0},
      {"wait=-5", "wait=-5", "Result=-5", 0},
      {"no key: =5", "=5", "Result=0", 0},
      {"saturating: wait=-99999999999", "wait=-99999999999", "Result=-2147483648", 0},
  };
  for (const Case& c : cases) Expect(function, c.label, c.command, c.expected, c.wait);
  CheckRandom(function);
}

void CheckTiming(Function function) {
  Print("Timing (milliseconds: shortest, median and longest call, over the calls)\n");
  const std::string note = TimerNote();
  if (!note.empty()) Paragraph(note + ".", 2);
  struct Round {
    int wait;
    int calls;
  };
  // Enough calls for a median, few enough for the whole to take a few seconds.
  for (const Round round : {Round{0, 200}, Round{1, 100}, Round{10, 30}, Round{100, 10}}) {
    const std::string command = "wait=" + std::to_string(round.wait);
    std::vector<double> took;
    took.reserve(static_cast<std::size_t>(round.calls));
    bool answered = true;
    for (int i = 0; i < round.calls; ++i) {
      const Clock::time_point start = Clock::now();
      answered =
          Answer(function(command.c_str())) == "Result=" + std::to_string(round.wait) && answered;
      took.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(took.begin(), took.end());
    const double shortest = took.front();
    const double median = took[took.size() / 2];
    const double longest = took.back();
    // The contract is the lower bound; the upper one only catches a wait gone wrong, and
    // leaves room for a loaded machine.
    const double floor = round.wait - EarlyByMs();
    const bool ok =
        answered && shortest >= floor && median <= round.wait + 100 && longest <= round.wait + 2000;
    char line[200];
    (void)std::snprintf(line, sizeof line, "%-8s x%-3d %8.3f %8.3f %8.3f%s", command.c_str(),
                        round.calls, shortest, median, longest,
                        !answered          ? "  (a wrong answer)"
                        : shortest < floor ? "  (shorter than the wait)"
                        : !ok              ? "  (far longer than the wait)"
                                           : "");
    Report(ok, line);
  }
}

struct Together {
  Function function;
  const std::atomic<bool>* go;
  Clock::time_point end;
  std::string answer;
};

void WaitTogether(void* argument) {
  auto& waiter = *static_cast<Together*>(argument);
  while (!waiter.go->load()) SleepMs(1);
  waiter.answer = Answer(waiter.function("wait=300"));
  waiter.end = Clock::now();
}

void CheckConcurrency(Function function) {
  Print("Threads\n");
  constexpr std::size_t kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<Together> waiters(kThreads, Together{function, &go, {}, {}});
  std::vector<Thread> threads(kThreads);
  std::size_t started = 0;
  while (started < kThreads && StartThread(threads[started], WaitTogether, &waiters[started])) {
    ++started;
  }
  SleepMs(20);
  const Clock::time_point start = Clock::now();
  go = true;
  for (std::size_t i = 0; i < started; ++i) JoinThread(threads[i]);
  if (started < kThreads) {
    Report(false, "cannot start " + std::to_string(kThreads) + " threads");
    return;
  }
  bool answered = true;
  Clock::time_point last = start;
  for (const Together& waiter : waiters) {
    answered = answered && waiter.answer == "Result=300";
    last = std::max(last, waiter.end);
  }
  const double took = Milliseconds(last - start);
  // One after the other they would take 4.8 s.
  Report(answered && took >= 300 - EarlyByMs() && took < 1300,
         Format("16 threads each waiting 300 ms at once all answered after %.0f ms", took));
}

void CheckLoadCycles(const std::string& path) {
  Print("Loading and unloading\n");
  constexpr std::size_t kRounds = 5;
  constexpr std::size_t kPerRound = 220;  // past a Windows process's 1,088 TLS slots in all
  std::vector<std::size_t> figures;
  figures.reserve(kRounds * Resources().size());
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < kPerRound; ++i) {
      std::string why;
      const Opened opened = OpenChecked(path, why, false);
      const bool ok = opened.function != nullptr && Answer(opened.function("wait=0")) == "Result=0";
      if (opened.library != nullptr) CloseLibrary(opened.library);
      if (!ok) {
        Report(false, "load, call, unload: cycle " + std::to_string(round * kPerRound + i) +
                          " failed" + (why.empty() ? "" : ": " + why));
        return;
      }
    }
    RecordRound(figures);
  }
  Report(true, std::to_string(kRounds * kPerRound) + " cycles of load, call, unload");
  for (const Growth& growth : CompareRounds(figures)) {
    Report(growth.flat, (growth.flat ? "flat: " : "grows with each load: ") + growth.figures);
  }
}

}  // namespace

Opened OpenChecked(const std::string& path, std::string& why, bool first) {
  Opened opened;
  Inspection inspection = Inspect(path);
  using Verdict = Inspection::Verdict;
  if (inspection.verdict != Verdict::kLoadable && inspection.verdict != Verdict::kSearched &&
      inspection.verdict != Verdict::kNotALibrary) {
    why = ExplainLoadFailure(path, inspection, "");
    return opened;
  }
  std::string error;
  // Whole headers do not make a sound file: whatever else is damaged, the loader meets it
  // first in a child of this process, so that a crash there becomes a message here.
  if (first && !LoadsInAChild(path, error)) {
    if (error.rfind("the loader crashed", 0) == 0 || error.rfind("the loader hung", 0) == 0) {
      inspection.verdict = Verdict::kDamaged;
      inspection.problem = "the file is damaged: " + error + "; copy it again";
      error.clear();
    }
    why = ExplainLoadFailure(path, inspection, error);
    return opened;
  }
  opened.library = OpenLibrary(path, error);
  if (opened.library == nullptr) {
    why = ExplainLoadFailure(path, inspection, error);
    return opened;
  }
  opened.function = FindFunction(opened.library, "QOR_Function", error);
  if (opened.function == nullptr) why = ExplainMissingExport(path, error);
  return opened;
}

int RunCheck(const std::string& path) {
  Print("qor-call --check %s\n", path.c_str());
  const Inspection inspection = Inspect(path);
  if (inspection.verdict == Inspection::Verdict::kLoadable) DescribeLibrary(path, inspection);
  DescribeMachine();
  Print("Loading\n");
  std::string why;
  Opened opened = OpenChecked(path, why);
  if (opened.function == nullptr) {
    Report(false, "loads and has QOR_Function: " + why);
    if (opened.library != nullptr) CloseLibrary(opened.library);
  } else {
    Report(true, "loads through the system's loader, and has QOR_Function");
    CheckCommands(opened.function);
    CheckTiming(opened.function);
    CheckConcurrency(opened.function);
    (void)SystemChecks(opened.function, Report);
    CloseLibrary(opened.library);
    CheckLoadCycles(path);
  }
  if (failed == 0) {
    Print("All %d checks held: the library works here.\n", held);
  } else {
    Print("%d of %d checks FAILED:\n", failed, held + failed);
    for (const std::string& failure : failures) Print("  %s\n", failure.c_str());
  }
  (void)std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace qor::host
