// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check's side in the child: every check that calls the library, each of which ends in
// a finding that goes to the parent as it is made.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check_ids.h"
#include "child.h"
#include "command/command.h"
#include "command/rules.h"
#include "platform.h"
#include "resources.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

// No build of qor comes near this size; a file beyond it is no copy of one, and hashing it,
std::string Answer(char* answer) {
  std::string text = answer != nullptr ? answer : "(null)";
  ReleaseAnswer(answer);
  return text;
}

// One call: the answer, and whether it took at least `wait` milliseconds.
bool Expect(const std::string& id, Function function, const char* label, const char* command,
            const std::string& expected, int wait) {
  to_parent::Step(std::string("its call of ") + label, wait + kPatience);
  const Clock::time_point start = Clock::now();
  const std::string answer = Answer(function(command));
  const double took = Milliseconds(Clock::now() - start);
  const bool ok = answer == expected && took >= wait - EarlyByMs();
  std::string what = std::string(label) + " -> " + answer;
  if (answer != expected) what += " (expected " + expected + ")";
  if (took < wait - EarlyByMs()) what += Format(" after only %.2f ms", took);
  to_parent::Result(id, ok, what,
                    {{"took", took, "ms"}, {"wait", static_cast<double>(wait), "ms"}});
  return ok;
}

// The answer to a command of `wait`, by the library's own rule.
std::string ResultOf(std::int32_t wait) {
  const qor::Answer answer = FormatResult(wait);
  return std::string(answer.view());
}

// Exactly one draw from the process's own generator: seeded first, so that the draw is known
// (and short) rather than whatever an unseeded generator gives first.
void CheckRandom(Function function) {
  unsigned seed = 1;
  int draw = 0;
  for (; seed < 100000; ++seed) {
    std::srand(seed);
    draw = SelectWait("wait=random", DrawFromCLibrary);
    if (draw <= 40) break;
  }
  std::srand(seed);
  (void)std::rand();
  const int next = std::rand();
  std::srand(seed);
  const std::string expected = ResultOf(draw);
  const bool answered =
      Expect(check_ids::kRandomSeededDraw, function, "wait=random (seeded, one draw predicted)",
             "wait=random", expected, draw);
  if (answered) {
    to_parent::Result(check_ids::kRandomDrawsOnce, std::rand() == next,
                      "wait=random draws exactly one number");
  }
}

// A case's identifier, for good: its command as the table writes it, without the quotes.
std::string CommandId(const CommandRule& rule) {
  std::string source = rule.source;
  if (source.size() > 2 && source.front() == '"' && source.back() == '"' &&
      source.find('"', 1) == source.size() - 1) {
    source = source.substr(1, source.size() - 2);
  }
  return check_ids::kCommandsFamily + source;
}

// Every case of the rules' table that a call can show here in a moment: those that the C
// library's generator decides are CheckRandom's, and the longest waits are the unit tests'.
void CheckCommands(Function function) {
  to_parent::Say("Commands");
  constexpr int kLongestWait = 250;
  for (const CommandRule& rule : kCommandRules) {
    if (rule.draw == kNoDraw && rule.wait <= kLongestWait) {
      Expect(CommandId(rule), function, rule.source, rule.command, rule.answer, rule.wait);
    }
  }
  CheckRandom(function);
}

void CheckTiming(Function function) {
  to_parent::Say("Timing (milliseconds: shortest, median and longest call, over the calls)");
  const std::string note = TimerNote();
  if (!note.empty()) to_parent::Note(note + ".");
  struct Round {
    int wait;
    int calls;
  };
  // Enough calls for a median, few enough for the whole to take a few seconds.
  for (const Round round : {Round{0, 200}, Round{1, 100}, Round{10, 30}, Round{100, 10}}) {
    const std::string command = "wait=" + std::to_string(round.wait);
    to_parent::Step("its calls of " + command + " (" + std::to_string(round.calls) + " of them)",
                    static_cast<long long>(round.wait) * round.calls + kPatience);
    std::vector<double> took;
    took.reserve(static_cast<std::size_t>(round.calls));
    bool answered = true;
    for (int i = 0; i < round.calls; ++i) {
      const Clock::time_point start = Clock::now();
      answered = Answer(function(command.c_str())) == ResultOf(round.wait) && answered;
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
    std::string id = check_ids::kTimingFamily;
    id += std::to_string(round.wait);
    to_parent::Result(id, ok, line,
                      {{"calls", static_cast<double>(round.calls), "calls"},
                       {"wait", static_cast<double>(round.wait), "ms"},
                       {"shortest", shortest, "ms"},
                       {"median", median, "ms"},
                       {"longest", longest, "ms"}});
  }
}

// The wait that the threads take at once, and the most that all of them may take: one after
// the other they would take 16 times as long.
constexpr int kTogetherWait = 300;
constexpr double kTogetherAtMost = 1300;

struct Together {
  Function function;
  const std::atomic<bool>* go;
  Clock::time_point end;
  std::string answer;
};

void WaitTogether(void* argument) {
  auto& waiter = *static_cast<Together*>(argument);
  while (!waiter.go->load()) SleepMs(1);
  waiter.answer = Answer(waiter.function(("wait=" + std::to_string(kTogetherWait)).c_str()));
  waiter.end = Clock::now();
}

void CheckConcurrency(Function function) {
  to_parent::Say("Threads");
  constexpr std::size_t kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<Together> waiters(kThreads, Together{function, &go, {}, {}});
  std::vector<Thread> threads(kThreads);
  std::size_t started = 0;
  while (started < kThreads && StartThread(threads[started], WaitTogether, &waiters[started])) {
    ++started;
  }
  SleepMs(20);
  to_parent::Step(std::to_string(kThreads) +
                      " threads' calls of wait=" + std::to_string(kTogetherWait) + " at once",
                  kTogetherWait + kPatience);
  const Clock::time_point start = Clock::now();
  go = true;
  for (std::size_t i = 0; i < started; ++i) JoinThread(threads[i]);
  if (started < kThreads) {
    to_parent::Result(check_ids::kThreadsTogether, false,
                      "cannot start " + std::to_string(kThreads) + " threads");
    return;
  }
  bool answered = true;
  Clock::time_point last = start;
  for (const Together& waiter : waiters) {
    answered = answered && waiter.answer == ResultOf(kTogetherWait);
    last = std::max(last, waiter.end);
  }
  const double took = Milliseconds(last - start);
  to_parent::Result(check_ids::kThreadsTogether,
                    answered && took >= kTogetherWait - EarlyByMs() && took < kTogetherAtMost,
                    std::to_string(kThreads) + " threads each waiting " +
                        std::to_string(kTogetherWait) + " ms at once all answered after " +
                        Format("%.0f ms", took),
                    {{"threads", static_cast<double>(kThreads), "threads"},
                     {"wait", kTogetherWait, "ms"},
                     {"took", took, "ms"}});
}

void CheckLoadCycles(const std::string& path) {
  to_parent::Say("Loading and unloading");
  constexpr std::size_t kRounds = 5;
  constexpr std::size_t kPerRound = 220;  // past a Windows process's 1,088 TLS slots in all
  std::vector<std::size_t> figures;
  figures.reserve(kRounds * Resources().size());
  for (std::size_t round = 0; round < kRounds; ++round) {
    // An emulated loader takes a few milliseconds a cycle.
    to_parent::Step("its cycles of load, call of wait=0 and unload", 6LL * kPatience);
    for (std::size_t i = 0; i < kPerRound; ++i) {
      std::string why;
      Function function = nullptr;
      Library library = OpenLibrary(path, why);
      if (library != nullptr) function = FindFunction(library, "QOR_Function", why);
      const bool ok = function != nullptr && Answer(function("wait=0")) == ResultOf(0);
      if (library != nullptr) CloseLibrary(library);
      if (!ok) {
        to_parent::Result(check_ids::kCyclesLoadUnload, false,
                          "load, call, unload: cycle " + std::to_string(round * kPerRound + i) +
                              " failed" + (why.empty() ? "" : ": " + why));
        return;
      }
    }
    RecordRound(figures);
  }
  to_parent::Result(check_ids::kCyclesLoadUnload, true,
                    std::to_string(kRounds * kPerRound) + " cycles of load, call, unload",
                    {{"cycles", static_cast<double>(kRounds * kPerRound), "cycles"}});
  for (const Growth& growth : CompareRounds(figures)) {
    std::vector<Figure> rounds;
    for (std::size_t i = 0; i < growth.rounds.size(); ++i) {
      rounds.push_back({"after_round_" + std::to_string(i + 1),
                        static_cast<double>(growth.rounds[i]), growth.resource->unit});
    }
    to_parent::Result(std::string(check_ids::kCyclesFamily) + growth.resource->id, growth.flat,
                      (growth.flat ? "flat: " : "grows with each load: ") + growth.figures, rounds);
  }
}

void EveryCheck(Function function, const std::string&, const std::vector<std::string>&) {
  to_parent::Result(check_ids::kLibraryLoad, true,
                    "loads through the system's loader, and has QOR_Function");
  CheckCommands(function);
  CheckTiming(function);
  CheckConcurrency(function);
  (void)SystemChecks(function);
}
}  // namespace

int RunChildCheck(const std::string& path, const std::vector<std::string>& arguments) {
  if (!to_parent::Step("the reading of its version resource", kPatience)) return kUnheard;
  to_parent::Version(VersionResource(path));
  const int status = InChild(path, arguments, EveryCheck);
  if (status == 0) CheckLoadCycles(path);
  return status;
}

}  // namespace qor::host
