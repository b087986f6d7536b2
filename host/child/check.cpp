// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check's side in the child: every check that calls the library, each of which ends in
// a finding that goes to the parent as it is made.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "child/child.h"
#include "child/resources.h"
#include "command/command.h"
#include "command/rules.h"
#include "shared/check_ids.h"
#include "shared/timer.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The format must hold exactly one conversion for a double; text beyond 159 characters is cut by
// snprintf.
std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

// What the library answered, released; an answer longer than any of qor's is cut, which
// keeps the report's line, and the record that carries it, within bounds.
std::string Answer(char* answer) {
  // The text is copied before the release, since the library's buffer may not be read afterwards.
  // A null answer becomes "(null)", which then fails the comparison with an expected answer like
  // any other wrong text.
  std::string text = answer != nullptr ? answer : "(null)";
  ReleaseAnswer(answer);
  if (text.size() > protocol::kLongestAnswer) {
    // Counted before the resize, which loses the old length: an answer 5 bytes over the limit ends
    // in "... (5 more bytes)".
    const std::size_t more = text.size() - protocol::kLongestAnswer;
    text.resize(protocol::kLongestAnswer);
    text += "... (" + std::to_string(more) + " more bytes)";
  }
  return text;
}

// One call: the answer, and whether it took at least `wait` milliseconds.
bool Expect(const ToParent& parent, const std::string& id, Function function, const char* label,
            const char* command, const std::string& expected, int wait) {
  // The measured time includes copying and releasing the answer, which adds far less than a wait
  // does.
  const Clock::time_point start = Clock::now();
  const std::string answer = Answer(function(command));
  const double took = Milliseconds(Clock::now() - start);
  // EarlyByMs() is the tolerance for a timer that fires a little early. Only the lower bound
  // counts here: a slow call still passes, and CheckTiming looks at the upper one.
  const bool ok = answer == expected && took >= wait - EarlyByMs();
  std::string what = std::string(label) + " -> " + answer;
  if (answer != expected) what += " (expected " + expected + ")";
  if (took < wait - EarlyByMs()) what += Format(" after only %.2f ms", took);
  parent.Result(id, ok, what, {{"took", took, "ms"}, {"wait", static_cast<double>(wait), "ms"}});
  return ok;
}

// The answer to a command of `wait`, by the library's own rule.
std::string ResultOf(std::int32_t wait) {
  const qor::Answer answer = FormatResult(wait);
  return std::string(answer.view());
}

// Exactly one draw from the process's own generator: seeded first, so that the draw is known
// (and short) rather than whatever an unseeded generator gives first.
void CheckRandom(const ToParent& parent, Function function) {
  // Tries seeds from 1 upwards until the first draw gives a wait of at most kMostSeededDraw, so
  // the call stays short. SelectWait applies the library's own rule to this process's generator,
  // so `draw` is the wait to expect.
  unsigned seed = 1;
  int draw = 0;
  for (; seed < 100000; ++seed) {
    std::srand(seed);
    draw = SelectWait("wait=random", DrawFromCLibrary);
    if (draw <= steps::kMostSeededDraw) break;
  }
  // Seeds again and passes over the first number to learn the second, which is kept in `next`. The
  // last seeding then rewinds the generator, so that the library's call gets the first number.
  std::srand(seed);
  (void)std::rand();
  const int next = std::rand();
  std::srand(seed);
  const std::string expected = ResultOf(draw);
  parent.Step(Step::kDraw);
  const bool answered =
      Expect(parent, check_ids::kRandomSeededDraw, function,
             "wait=random (seeded, one draw predicted)", "wait=random", expected, draw);
  // The generator now shows how many numbers the library took. After one draw rand() gives `next`;
  // after none it would give the first number again, after two the third. Nothing else may call
  // rand() between the seeding and this line.
  if (answered) {
    parent.Result(check_ids::kRandomDrawsOnce, std::rand() == next,
                  "wait=random draws exactly one number");
  }
}

// Every case of the rules' table that a call can show here in a moment.
void CheckCommands(const ToParent& parent, Function function) {
  for (std::size_t i = 0; i < std::size(kCommandRules); ++i) {
    const CommandRule& rule = kCommandRules[i];
    // Skipped rules keep their place in the count, so the index sent with a step is still the
    // rule's index in the table.
    if (!steps::Checked(rule)) continue;
    parent.Step(Step::kCommand, i);
    Expect(parent, check_ids::CommandId(rule), function, rule.source, rule.command, rule.answer,
           rule.wait);
  }
  CheckRandom(parent, function);
}

// Runs each round of equal waits, sorts the times and judges the shortest, the median and the
// longest. Each round makes one finding, whatever the number of calls.
void CheckTiming(const ToParent& parent, Function function) {
  for (std::size_t index = 0; index < std::size(steps::kRounds); ++index) {
    const steps::Round round = steps::kRounds[index];
    const std::string command = "wait=" + std::to_string(round.wait);
    parent.Step(Step::kRound, index);
    std::vector<double> took;
    took.reserve(static_cast<std::size_t>(round.calls));
    bool answered = true;
    for (int i = 0; i < round.calls; ++i) {
      const Clock::time_point start = Clock::now();
      // The call stands before "&& answered", so it is made even after an earlier wrong answer,
      // and every round has its full number of times.
      answered = Answer(function(command.c_str())) == ResultOf(round.wait) && answered;
      took.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(took.begin(), took.end());
    const double shortest = took.front();
    // With an even count this is the upper of the two middle times: of 10 calls, the sixth
    // shortest. A round needs at least one call, or front() and back() would have nothing to read.
    const double median = took[took.size() / 2];
    const double longest = took.back();
    // The contract is the lower bound; the upper one only catches a wait gone wrong, and
    // leaves room for a loaded machine.
    const double floor = round.wait - EarlyByMs();
    // For a wait of 10 ms, the median may reach 110 ms and a single call 2010 ms.
    const bool ok =
        answered && shortest >= floor && median <= round.wait + 100 && longest <= round.wait + 2000;
    char line[200];
    (void)std::snprintf(line, sizeof line, "%-8s x%-3d %8.3f %8.3f %8.3f%s", command.c_str(),
                        round.calls, shortest, median, longest,
                        !answered          ? "  (a wrong answer)"
                        : shortest < floor ? "  (shorter than the wait)"
                        : !ok              ? "  (far longer than the wait)"
                                           : "");
    parent.Result(check_ids::TimingId(round.wait), ok, line,
                  {{"calls", static_cast<double>(round.calls), "calls"},
                   {"wait", static_cast<double>(round.wait), "ms"},
                   {"shortest", shortest, "ms"},
                   {"median", median, "ms"},
                   {"longest", longest, "ms"}});
  }
}

// The most that all of the threads may take: one after the other they would take 16 times
// as long.
constexpr double kTogetherAtMost = 1300;

// What one thread is given and what it leaves behind. The thread alone writes `end` and `answer`,
// and the starter reads them only after joining it, so they need no lock; `go` is shared by all
// threads and therefore atomic.
struct Together {
  Function function;
  const std::atomic<bool>* go;
  Clock::time_point end;
  std::string answer;
};

void WaitTogether(void* argument) {
  auto& waiter = *static_cast<Together*>(argument);
  while (!waiter.go->load()) SleepMs(1);
  // The answer is stored first, so `end` marks the moment when the whole call was over.
  waiter.answer = Answer(waiter.function(("wait=" + std::to_string(steps::kTogetherWait)).c_str()));
  waiter.end = Clock::now();
}

void CheckConcurrency(const ToParent& parent, Function function) {
  constexpr std::size_t kThreads = steps::kThreads;
  std::atomic<bool> go{false};
  // Sized once and never grown, because each thread holds a pointer to its own element.
  std::vector<Together> waiters(kThreads, Together{function, &go, {}, {}});
  std::vector<Thread> threads(kThreads);
  std::size_t started = 0;
  // Stops at the first thread that cannot start, so `started` is exactly the number of threads to
  // join.
  while (started < kThreads && StartThread(threads[started], WaitTogether, &waiters[started])) {
    ++started;
  }
  // Gives the new threads time to reach their polling loop, so that the calls begin close
  // together.
  SleepMs(20);
  parent.Step(Step::kThreads);
  const Clock::time_point start = Clock::now();
  // Set even when some threads are lacking: those that did start leave their loop only on this
  // flag, and the joins would otherwise never return.
  go = true;
  for (std::size_t i = 0; i < started; ++i) JoinThread(threads[i]);
  if (started < kThreads) {
    parent.Result(check_ids::kThreadsTogether, false,
                  "cannot start " + std::to_string(kThreads) + " threads");
    return;
  }
  bool answered = true;
  Clock::time_point last = start;
  for (const Together& waiter : waiters) {
    answered = answered && waiter.answer == ResultOf(steps::kTogetherWait);
    // The time that counts runs from the signal to the end of the slowest thread.
    last = std::max(last, waiter.end);
  }
  const double took = Milliseconds(last - start);
  parent.Result(check_ids::kThreadsTogether,
                answered && took >= steps::kTogetherWait - EarlyByMs() && took < kTogetherAtMost,
                std::to_string(kThreads) + " threads each waiting " +
                    std::to_string(steps::kTogetherWait) + " ms at once all answered after " +
                    Format("%.0f ms", took),
                {{"threads", static_cast<double>(kThreads), "threads"},
                 {"wait", steps::kTogetherWait, "ms"},
                 {"took", took, "ms"}});
}

// Opens and closes the library anew in each cycle and records the process's resources after each
// round. It ends at the first cycle that fails, and then compares nothing.
void CheckLoadCycles(const ToParent& parent, const std::string& path) {
  std::vector<std::size_t> figures;
  // Room for one figure per resource and round is taken beforehand, so that the list itself need
  // not grow between the measurements.
  figures.reserve(steps::kCycleRounds * Resources().size());
  for (std::size_t round = 0; round < steps::kCycleRounds; ++round) {
    parent.Step(Step::kCycles, round);
    for (std::size_t i = 0; i < steps::kCyclesPerRound; ++i) {
      std::string why;
      Function function = nullptr;
      Library library = OpenLibrary(path, why);
      if (library != nullptr) function = FindFunction(library, "QOR_Function", why);
      // The answer is copied and released while the library is still loaded; the close must come
      // after.
      const bool ok = function != nullptr && Answer(function("wait=0")) == ResultOf(0);
      // Closed before the result is looked at, so a failed cycle does not leave the library open
      // either.
      if (library != nullptr) CloseLibrary(library);
      if (!ok) {
        parent.Result(check_ids::kCyclesLoadUnload, false,
                      "load, call, unload: cycle " +
                          std::to_string(round * steps::kCyclesPerRound + i) + " failed" +
                          (why.empty() ? "" : ": " + why));
        return;
      }
    }
    RecordRound(figures);
  }
  constexpr std::size_t kCycles = steps::kCycleRounds * steps::kCyclesPerRound;
  parent.Result(check_ids::kCyclesLoadUnload, true,
                std::to_string(kCycles) + " cycles of load, call, unload",
                {{"cycles", static_cast<double>(kCycles), "cycles"}});
  // Each resource gets a finding of its own, its id made of the family's prefix and the resource's
  // id. The rounds are numbered from 1 in the figures.
  for (const Growth& growth : CompareRounds(figures)) {
    std::vector<Figure> rounds;
    for (std::size_t i = 0; i < growth.rounds.size(); ++i) {
      rounds.push_back({"after_round_" + std::to_string(i + 1),
                        static_cast<double>(growth.rounds[i]), growth.resource->unit});
    }
    parent.Result(std::string(check_ids::kCyclesFamily) + growth.resource->id, growth.flat,
                  (growth.flat ? "flat: " : "grows with each load: ") + growth.figures, rounds);
  }
}

// Runs while InChild has the library loaded. Having been given a function already proves the load,
// so that finding is sent first.
void EveryCheck(const ToParent& parent, Function function, const Job&) {
  parent.Result(check_ids::kLibraryLoad, true,
                "loads through the system's loader, and has QOR_Function");
  CheckCommands(parent, function);
  CheckTiming(parent, function);
  CheckConcurrency(parent, function);
  (void)SystemChecks(parent, function);
}

}  // namespace

int RunCheckJob(const ToParent& parent, const Job& job) {
  // A parent that cannot be told of the step ends the job here, before the library is loaded.
  if (!parent.Step(Step::kVersion)) return kUnheard;
  // Sent before the load, since the parent describes a library named with its folder when this
  // word arrives, ahead of any finding.
  parent.Version(VersionResource(job.path));
  const int status = InChild(parent, job, EveryCheck);
  // The cycles run only after InChild has ended well. A cycle that fails is told as a finding and
  // leaves the status at 0.
  if (status == 0) {
    parent.Proven();
    CheckLoadCycles(parent, job.path);
  }
  return status;
}

}  // namespace qor::host
