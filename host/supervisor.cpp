// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "supervisor.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kinds.h"
#include "output.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

// Records, one a line, with the line breaks inside one made unit separators.
constexpr char kRecord = '\x1e';
constexpr char kBreak = '\x1f';
enum Kind : char {
  kStep = 'S',    // "<limit in ms> <what>": code of the library runs from here on
  kText = 'T',    // lines to print as they are
  kResult = 'R',  // "<1, 0, or - for not run><id>\x1d<what>" and "\x1d<name>\x1c<value>\x1c<unit>"
                  // for each figure
  kNotLoaded = 'L',  // the loader's message
  kNoExport = 'E',   // the loader's message
  kVersion = 'V',    // the DLL's version resource, empty when it has none
  kFound = 'F',      // the file that the loader found for a bare name
  kProven = 'P',     // it loaded and answered cleanly (in --check, unloaded too): past the proof
  kAnswer = 'A',     // "<index> <took in ns> <answer in hex>", or "-" for no answer
};

// Within a result: between its parts, and between a figure's.
constexpr char kPart = '\x1d';
constexpr char kField = '\x1c';

bool Send(Kind kind, const std::string& text) {
  std::string record{kRecord, static_cast<char>(kind)};
  for (const char c : text) {
    if (c != kRecord) record += c == '\n' ? kBreak : c;
  }
  record += '\n';
  return SendToParent(record);
}

}  // namespace

void Report::Keep(Finding finding) {
  if (in_child_) {
    std::string record = (finding.run ? finding.ok ? "1" : "0" : "-") + finding.id;
    record += kPart;
    record += finding.what;
    for (const Figure& figure : finding.figures) {
      char value[64];
      (void)std::snprintf(value, sizeof value, "%.17g", figure.value);
      record += kPart + figure.name + kField + value + kField + figure.unit;
    }
    (void)Send(kResult, record);
    return;
  }
  if (!quiet_) {
    const char* const lead = !finding.run ? "  skip    " : finding.ok ? "  ok      " : "  FAILED  ";
    Print("%s", Wrapped(lead, finding.what, 10).c_str());
    (void)std::fflush(stdout);
  }
  if (finding.run) {
    ++(finding.ok ? held_ : failed_);
    if (!finding.ok) failures_.push_back(finding.what);
  }
  findings_.push_back(std::move(finding));
}

void Report::Result(const std::string& id, bool ok, const std::string& what,
                    const std::vector<Figure>& figures) {
  Keep({id, true, ok, what, figures});
}

void Report::NotRun(const std::string& id, const std::string& why) {
  Keep({id, false, false, why, {}});
}

void Report::Say(const std::string& text) const {
  if (in_child_) {
    (void)Send(kText, text);
    return;
  }
  if (quiet_) return;
  Print("%s\n", text.c_str());
  (void)std::fflush(stdout);
}

bool Report::Step(const std::string& what, long long limit_ms) const {
  return !in_child_ || Send(kStep, std::to_string(limit_ms) + " " + what);
}

void Report::NotLoaded(const std::string& message) const {
  if (in_child_) (void)Send(kNotLoaded, message);
}
void Report::NoExport(const std::string& message) const {
  if (in_child_) (void)Send(kNoExport, message);
}
void Report::Found(const std::string& file) const {
  if (in_child_) (void)Send(kFound, file);
}
void Report::Version(const std::string& resource) const {
  if (in_child_) (void)Send(kVersion, resource);
}
void Report::Proven() const {
  if (in_child_) (void)Send(kProven, "");
}

// The answer goes in hex: whatever bytes a library returns reach the user as they are.
void Report::Answer(std::size_t index, const char* answer, double took_ms) const {
  if (!in_child_) return;
  std::string text =
      std::to_string(index) + " " + std::to_string(static_cast<long long>(took_ms * 1e6)) + " ";
  if (answer == nullptr) {
    text += '-';
  } else {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char* at = answer; *at != '\0'; ++at) {
      const auto byte = static_cast<unsigned char>(*at);
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
  }
  (void)Send(kAnswer, text);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A number in decimal at `at`, which moves past it and the space after it.
long long Number(const char*& at, const char* end) {
  long long number = 0;
  at = std::from_chars(at, end, number).ptr;
  if (at < end && *at == ' ') ++at;
  return number;
}

// A result record's parts: the outcome and id, the line, and each figure.
Finding ParseResult(const std::string& text) {
  Finding finding;
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == kPart) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const std::string& head = parts[0];
  finding.run = head.empty() || head[0] != '-';
  finding.ok = !head.empty() && head[0] == '1';
  finding.id = head.empty() ? head : head.substr(1);
  if (parts.size() > 1) finding.what = parts[1];
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::size_t first = parts[i].find(kField);
    const std::size_t second =
        first == std::string::npos ? first : parts[i].find(kField, first + 1);
    if (second == std::string::npos) continue;
    finding.figures.push_back({parts[i].substr(0, first),
                               std::strtod(parts[i].c_str() + first + 1, nullptr),
                               parts[i].substr(second + 1)});
  }
  return finding;
}

void FollowAnswer(const std::string& text, Listener& listener) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  const auto index = static_cast<std::size_t>(Number(at, end));
  const double took = static_cast<double>(Number(at, end)) / 1e6;
  std::string answer;
  for (; end - at >= 2 && HexDigit(at[0]) >= 0 && HexDigit(at[1]) >= 0; at += 2) {
    answer += static_cast<char>(HexDigit(at[0]) * 16 + HexDigit(at[1]));
  }
  listener.OnAnswer(index, at < end && *at == '-' ? nullptr : answer.c_str(), took);
}

void Follow(Report& report, char kind, const std::string& text, Outcome& outcome,
            Listener* listener) {
  switch (kind) {
    case kText:
      report.Say(text);
      break;
    case kResult: {
      Finding finding = ParseResult(text);
      if (finding.run) {
        report.Result(finding.id, finding.ok, finding.what, finding.figures);
      } else {
        report.NotRun(finding.id, finding.what);
      }
      break;
    }
    case kNotLoaded:
    case kNoExport:
      outcome.loaded = kind == kNoExport;
      outcome.loader_message = text;
      break;
    case kVersion:
      if (listener != nullptr) listener->OnVersion(text);
      break;
    case kFound:
      if (listener != nullptr) listener->OnFound(text);
      break;
    case kAnswer:
      if (listener != nullptr) FollowAnswer(text, *listener);
      break;
    case kProven:
      outcome.proven = true;
      break;
    default:
      break;
  }
}

// One child's run; `unheard` says that it ended before it could send its first record.
Outcome SuperviseOnce(Report& report, const char* flag, ChildWork work, const std::string& path,
                      const std::vector<std::string>& arguments, Listener* listener,
                      bool& unheard) {
  unheard = false;
  Outcome outcome;
  Child child;
  std::string error;
  (void)std::fflush(stdout);
  if (!StartChild(child, flag, work, path, arguments, error)) {
    outcome.failure = "no child process could be started to try it in (" + error + ")";
    outcome.kind = kinds::kNoChild;
    return outcome;
  }
  std::string step = "its start";
  long long limit = kPatience;
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit);
  std::string received;
  bool hung = false;
  bool heard = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    // A wait of weeks is looked in on every minute.
    const Received got =
        Receive(child, received, static_cast<int>(std::min<long long>(left.count(), 60000)));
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
      heard = true;
      std::string text = record.substr(2);
      for (char& c : text) c = c == kBreak ? '\n' : c;
      if (record[1] == kStep) {
        const char* at = text.data();
        limit = Number(at, text.data() + text.size());
        step = text.substr(static_cast<std::size_t>(at - text.data()));
        until = Clock::now() + std::chrono::milliseconds(limit);
      } else {
        Follow(report, record[1], text, outcome, listener);
      }
    }
  }
  const std::string hang =
      step + " did not end within " + std::to_string(limit / 1000) + " s: the library hung there";
  outcome.step = step;
  if (hung) {
    (void)EndOfChild(child, 0);
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
    return outcome;
  }
  // The pipe closes as the child ends.
  const ChildEnd end = EndOfChild(child, kPatience);
  unheard = !heard && end.ended && end.crash.empty() && end.status == kUnheard;
  if (!end.crash.empty()) {
    outcome.failure = "the library crashed (" + end.crash + ") in " + step;
    outcome.kind = kinds::kCrashed;
  } else if (!end.ended) {
    outcome.failure = hang;
    outcome.kind = kinds::kHung;
  } else if (!outcome.proven && outcome.loader_message.empty()) {
    outcome.failure =
        "the process ended (exit status " + std::to_string(end.status) + ") in " + step;
    outcome.kind = kinds::kEnded;
  } else if (end.status != (outcome.proven ? 0 : 1)) {
    outcome.failure =
        "the process ended with exit status " + std::to_string(end.status) + " after " + step;
    outcome.kind = kinds::kEnded;
  }
  return outcome;
}

}  // namespace

Outcome Supervise(Report& report, const char* flag, ChildWork work, const std::string& path,
                  const std::vector<std::string>& arguments, Listener* listener) {
  // A child that could not send its first record ran nothing of the library, so it is
  // started again; under a heavy load, Wine now and then starts a child whose pipe to the
  // parent does not take its writes.
  Outcome outcome;
  bool unheard = true;
  for (int attempt = 0; attempt < 3 && unheard; ++attempt) {
    outcome = SuperviseOnce(report, flag, work, path, arguments, listener, unheard);
  }
  if (unheard) {
    outcome.failure =
        "no child process could be started to try it in (three started, and none could write "
        "to qor-call)";
    outcome.kind = kinds::kNoChild;
  }
  return outcome;
}

bool WorthLoading(const Inspection& inspection) {
  using Verdict = Inspection::Verdict;
  return inspection.verdict == Verdict::kLoadable || inspection.verdict == Verdict::kSearched ||
         inspection.verdict == Verdict::kNotALibrary;
}

std::string Unsound(const std::string& path, const std::string& failure) {
  return path + ": " + failure +
         ", in a child process that tried it first. A sound copy of qor never does this: "
         "take the library from its archive again";
}

int InChild(Report& report, const std::string& path, ChildCalls calls) {
  if (!report.Step("its load", kPatience)) return kUnheard;
  std::string error;
  Library library = OpenLibrary(path, error);
  if (library == nullptr) {
    report.NotLoaded(error);
    return 1;
  }
  if (!HasDirectory(path)) report.Found(FileOf(library, path));
  report.Step("the lookup of QOR_Function", kPatience);
  const Function function = FindFunction(library, "QOR_Function", error);
  if (function == nullptr) {
    report.NoExport(error);
    report.Step("its unload", kPatience);
    CloseLibrary(library);
    return 1;
  }
  calls(report, function, path);
  report.Step("its unload", kPatience);
  CloseLibrary(library);
  report.Proven();
  return 0;
}

}  // namespace qor::host
