// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "command/rules.h"
#include "inspect.h"
#include "output.h"
#include "platform.h"
#include "resources.h"
#include "sha256.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

// How long any step that runs the library's code may take beyond its waits, before the
// library is taken to hang there: generous, for a loaded machine and an emulator.
constexpr int kPatience = 10000;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int held = 0;
int failed = 0;
std::vector<std::string> failures;

// The report is the parent's: every result and line of text that the child finds comes to
// it as a record, one a line, with the line breaks inside it made unit separators.
constexpr char kRecord = '\x1e';
constexpr char kBreak = '\x1f';
enum Kind : char {
  kStep = 'S',       // "<limit in ms> <what>": code of the library runs from here on
  kText = 'T',       // lines to print as they are
  kResult = 'R',     // "1<what>" or "0<what>"
  kNotLoaded = 'L',  // the loader's message
  kNoExport = 'E',   // the loader's message
  kVersion = 'V',    // the DLL's version resource, empty when it has none
  kProven = 'P',     // it loaded, answered and unloaded cleanly: the file is sound
};

void Send(Kind kind, const std::string& text) {
  std::string record{kRecord, static_cast<char>(kind)};
  for (const char c : text) {
    if (c != kRecord) record += c == '\n' ? kBreak : c;
  }
  record += '\n';
  (void)SendToParent(record);
}

// In the parent, the real report; in the child, records of it.
bool in_child = false;

void Report(bool ok, const std::string& what) {
  if (in_child) return Send(kResult, (ok ? "1" : "0") + what);
  Print("  %-6s  %s\n", ok ? "ok" : "FAILED", what.c_str());
  (void)std::fflush(stdout);
  ++(ok ? held : failed);
  if (!ok) failures.push_back(what);
}

void Say(const std::string& text) {
  if (in_child) return Send(kText, text);
  Print("%s\n", text.c_str());
  (void)std::fflush(stdout);
}

void Step(const std::string& what, int limit_ms) {
  Send(kStep, std::to_string(limit_ms) + " " + what);
}

constexpr Reporter kReporter{Report, Say, Step};

void Fact(const char* label, const std::string& value) {
  Print("  %-10s %s\n", label, value.c_str());
}

// Says `text` as a paragraph of short lines, each indented by `indent` spaces.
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
    Say(std::string(indent, ' ') + text.substr(at, end - at));
    at = end + 1;
  }
}

std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FileSha256(const std::string& path) {
  std::FILE* file = OpenFile(path);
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
    std::FILE* file = OpenFile(candidate);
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

void DescribeLibrary(const std::string& path, const Inspection& inspection,
                     const std::string& resource) {
  Print("Library\n");
  Fact("path:", AbsolutePath(path));
  Fact("SHA-256:", FileSha256(path));
  const std::string archive = ArchiveOf(inspection.target);
  Fact("target:",
       Describe(inspection.target) + (archive.empty() ? "" : ", of the " + archive + " archive"));
  const std::vector<std::string> build_info = BuildInfo(AbsolutePath(path));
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
  Step(std::string("its call of ") + label, wait + kPatience);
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

// Every case of the rules' table that a call can show here in a moment: those that the C
// library's generator decides are CheckRandom's, and the longest waits are the unit tests'.
void CheckCommands(Function function) {
  Say("Commands");
  constexpr int kLongestWait = 250;
  for (const CommandRule& rule : kCommandRules) {
    if (rule.draw == kNoDraw && rule.wait <= kLongestWait) {
      Expect(function, rule.source, rule.command, rule.answer, rule.wait);
    }
  }
  CheckRandom(function);
}

void CheckTiming(Function function) {
  Say("Timing (milliseconds: shortest, median and longest call, over the calls)");
  const std::string note = TimerNote();
  if (!note.empty()) Paragraph(note + ".", 2);
  struct Round {
    int wait;
    int calls;
  };
  // Enough calls for a median, few enough for the whole to take a few seconds.
  for (const Round round : {Round{0, 200}, Round{1, 100}, Round{10, 30}, Round{100, 10}}) {
    const std::string command = "wait=" + std::to_string(round.wait);
    Step("its calls of " + command + " (" + std::to_string(round.calls) + " of them)",
         round.wait * round.calls + kPatience);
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
  Say("Threads");
  constexpr std::size_t kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<Together> waiters(kThreads, Together{function, &go, {}, {}});
  std::vector<Thread> threads(kThreads);
  std::size_t started = 0;
  while (started < kThreads && StartThread(threads[started], WaitTogether, &waiters[started])) {
    ++started;
  }
  SleepMs(20);
  Step("16 threads' calls of wait=300 at once", 300 + kPatience);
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
  Say("Loading and unloading");
  constexpr std::size_t kRounds = 5;
  constexpr std::size_t kPerRound = 220;  // past a Windows process's 1,088 TLS slots in all
  std::vector<std::size_t> figures;
  figures.reserve(kRounds * Resources().size());
  for (std::size_t round = 0; round < kRounds; ++round) {
    // An emulated loader takes a few milliseconds a cycle.
    Step("its cycles of load, call of wait=0 and unload", 6 * kPatience);
    for (std::size_t i = 0; i < kPerRound; ++i) {
      std::string why;
      Function function = nullptr;
      Library library = OpenLibrary(path, why);
      if (library != nullptr) function = FindFunction(library, "QOR_Function", why);
      const bool ok = function != nullptr && Answer(function("wait=0")) == "Result=0";
      if (library != nullptr) CloseLibrary(library);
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

// The child's side. It loads the library, finds the function and sends what happened;
// `calls` then runs whatever the child is for, and the child ends with the library unloaded.
int InChild(const std::string& path, void (*calls)(Function, const std::string&)) {
  in_child = true;
  Step("its load", kPatience);
  std::string error;
  Library library = OpenLibrary(path, error);
  if (library == nullptr) {
    Send(kNotLoaded, error);
    return 1;
  }
  Step("the lookup of QOR_Function", kPatience);
  const Function function = FindFunction(library, "QOR_Function", error);
  if (function == nullptr) {
    Send(kNoExport, error);
    Step("its unload", kPatience);
    CloseLibrary(library);
    return 1;
  }
  calls(function, path);
  Step("its unload", kPatience);
  CloseLibrary(library);
  Send(kProven, "");
  return 0;
}

void OneCall(Function function, const std::string&) {
  Step("its call of wait=0", kPatience);
  (void)Answer(function("wait=0"));
}

void EveryCheck(Function function, const std::string&) {
  Report(true, "loads through the system's loader, and has QOR_Function");
  CheckCommands(function);
  CheckTiming(function);
  CheckConcurrency(function);
  (void)SystemChecks(function, kReporter);
}

int ProveInChild(const std::string& path) { return InChild(path, OneCall); }

int CheckInChild(const std::string& path) {
  in_child = true;
  Step("the reading of its version resource", kPatience);
  Send(kVersion, VersionResource(path));
  const int status = InChild(path, EveryCheck);
  if (status == 0) CheckLoadCycles(path);
  return status;
}

// What the parent learnt from the child.
struct Outcome {
  bool proven = false;
  bool loaded = true;
  std::string loader_message;  // when it did not load, or has no export
  std::string failure;         // a crash, a hang or an end of the child, in plain words
};

void Follow(char kind, const std::string& text, Outcome& outcome,
            void (*on_version)(const std::string&)) {
  switch (kind) {
    case kText:
      Say(text);
      break;
    case kResult:
      Report(!text.empty() && text[0] == '1', text.empty() ? text : text.substr(1));
      break;
    case kNotLoaded:
    case kNoExport:
      outcome.loaded = kind == kNoExport;
      outcome.loader_message = text;
      break;
    case kVersion:
      if (on_version != nullptr) on_version(text);
      break;
    case kProven:
      outcome.proven = true;
      break;
    default:
      break;
  }
}

// Runs `work` on `path` in a child and follows it: each step with its time limit, each
// record as it comes. `on_version` takes the version resource when the child sends it.
Outcome Supervise(const char* flag, ChildWork work, const std::string& path,
                  void (*on_version)(const std::string&)) {
  Outcome outcome;
  Child child;
  std::string error;
  (void)std::fflush(stdout);
  if (!StartChild(child, flag, work, path, error)) {
    outcome.failure = "no child process could be started to try it in (" + error + ")";
    return outcome;
  }
  std::string step = "its start";
  int limit = kPatience;
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit);
  std::string received;
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    const Received got = Receive(child, received, static_cast<int>(left.count()));
    if (got == Received::kEnd) break;
    std::size_t line = 0;
    while ((line = received.find('\n')) != std::string::npos) {
      std::string record = received.substr(0, line);
      received.erase(0, line + 1);
      if (record.size() < 2 || record[0] != kRecord) {
        // Not the child's own: something that the library wrote.
        PrintError("qor-call: the library wrote: %s\n", record.c_str());
        continue;
      }
      std::string text = record.substr(2);
      for (char& c : text) c = c == kBreak ? '\n' : c;
      if (record[1] == kStep) {
        const std::size_t space = text.find(' ');
        limit = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        step = space == std::string::npos ? text : text.substr(space + 1);
        until = Clock::now() + std::chrono::milliseconds(limit);
      } else {
        Follow(record[1], text, outcome, on_version);
      }
    }
  }
  const std::string hang =
      step + " did not end within " + std::to_string(limit / 1000) + " s: the library hung there";
  if (hung) {
    (void)EndOfChild(child, 0);
    outcome.failure = hang;
    return outcome;
  }
  // The pipe closes as the child ends.
  const ChildEnd end = EndOfChild(child, kPatience);
  if (!end.crash.empty()) {
    outcome.failure = "the library crashed (" + end.crash + ") in " + step;
  } else if (!end.ended) {
    outcome.failure = hang;
  } else if (!outcome.proven && outcome.loader_message.empty()) {
    outcome.failure =
        "the process ended (exit status " + std::to_string(end.status) + ") in " + step;
  } else if (end.status != (outcome.proven ? 0 : 1)) {
    outcome.failure =
        "the process ended with exit status " + std::to_string(end.status) + " after " + step;
  }
  return outcome;
}

// A library whose code failed in the child, in plain words.
std::string Unsound(const std::string& path, const std::string& failure) {
  return path + ": " + failure +
         ", in a child process that tried it first. A sound copy of qor never does this: "
         "take the library from its archive again";
}

// What the parent of the check knows before the child's first word.
std::string checked_path;
Inspection checked;
bool described = false;

void DescribeOnce(const std::string& resource) {
  if (described) return;
  described = true;
  if (checked.verdict == Inspection::Verdict::kLoadable) {
    DescribeLibrary(checked_path, checked, resource);
  }
  DescribeMachine();
  Print("Loading\n");
}

}  // namespace

int RunChildCheck(const std::string& path) { return CheckInChild(path); }
int RunChildProof(const std::string& path) { return ProveInChild(path); }

std::string Prove(const std::string& path, Inspection& inspection) {
  inspection = Inspect(path);
  using Verdict = Inspection::Verdict;
  if (inspection.verdict != Verdict::kLoadable && inspection.verdict != Verdict::kSearched &&
      inspection.verdict != Verdict::kNotALibrary) {
    return ExplainLoadFailure(path, inspection, "");
  }
  const Outcome outcome = Supervise(kProveInChild, RunChildProof, path, nullptr);
  if (!outcome.failure.empty()) return Unsound(path, outcome.failure);
  if (!outcome.loaded) return ExplainLoadFailure(path, inspection, outcome.loader_message);
  if (!outcome.proven) return ExplainMissingExport(path, outcome.loader_message);
  return "";
}

int RunCheck(const std::string& path) {
  Print("qor-call --check %s\n", path.c_str());
  checked_path = path;
  checked = Inspect(path);
  using Verdict = Inspection::Verdict;
  if (checked.verdict != Verdict::kLoadable && checked.verdict != Verdict::kSearched &&
      checked.verdict != Verdict::kNotALibrary) {
    DescribeOnce("");
    Report(false, "loads and has QOR_Function: " + ExplainLoadFailure(path, checked, ""));
  } else {
    const Outcome outcome = Supervise(kCheckInChild, RunChildCheck, path, DescribeOnce);
    DescribeOnce("");
    if (!outcome.failure.empty()) {
      Report(false, Unsound(path, outcome.failure));
    } else if (!outcome.loaded) {
      Report(false, "loads and has QOR_Function: " +
                        ExplainLoadFailure(path, checked, outcome.loader_message));
    } else if (!outcome.proven) {
      Report(false,
             "loads and has QOR_Function: " + ExplainMissingExport(path, outcome.loader_message));
    }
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
