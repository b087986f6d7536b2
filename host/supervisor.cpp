// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "supervisor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "output.h"

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

// Records, one a line, with the line breaks inside one made unit separators.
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

}  // namespace

void Report::Result(bool ok, const std::string& what) {
  if (in_child_) return Send(kResult, (ok ? "1" : "0") + what);
  Print("  %-6s  %s\n", ok ? "ok" : "FAILED", what.c_str());
  (void)std::fflush(stdout);
  ++(ok ? held_ : failed_);
  if (!ok) failures_.push_back(what);
}

void Report::Say(const std::string& text) const {
  if (in_child_) return Send(kText, text);
  Print("%s\n", text.c_str());
  (void)std::fflush(stdout);
}

void Report::Step(const std::string& what, int limit_ms) const {
  if (in_child_) Send(kStep, std::to_string(limit_ms) + " " + what);
}

void Report::NotLoaded(const std::string& message) const {
  if (in_child_) Send(kNotLoaded, message);
}
void Report::NoExport(const std::string& message) const {
  if (in_child_) Send(kNoExport, message);
}
void Report::Version(const std::string& resource) const {
  if (in_child_) Send(kVersion, resource);
}
void Report::Proven() const {
  if (in_child_) Send(kProven, "");
}

namespace {

void Follow(Report& report, char kind, const std::string& text, Outcome& outcome,
            VersionCallback on_version) {
  switch (kind) {
    case kText:
      report.Say(text);
      break;
    case kResult:
      report.Result(!text.empty() && text[0] == '1', text.empty() ? text : text.substr(1));
      break;
    case kNotLoaded:
    case kNoExport:
      outcome.loaded = kind == kNoExport;
      outcome.loader_message = text;
      break;
    case kVersion:
      if (on_version.call != nullptr) on_version.call(on_version.context, text);
      break;
    case kProven:
      outcome.proven = true;
      break;
    default:
      break;
  }
}

}  // namespace

Outcome Supervise(Report& report, const char* flag, ChildWork work, const std::string& path,
                  VersionCallback on_version) {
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
        Follow(report, record[1], text, outcome, on_version);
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

int InChild(Report& report, const std::string& path, ChildCalls calls) {
  report.Step("its load", kPatience);
  std::string error;
  Library library = OpenLibrary(path, error);
  if (library == nullptr) {
    report.NotLoaded(error);
    return 1;
  }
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
