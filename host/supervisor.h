// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check engine, apart from the checks: the report of a run, and the child process that
// runs the library's code for it. In the child, each result, line of text and step goes to
// the parent as a record; the parent prints and counts the results, so that the summary is
// always its own, and follows each step with its time limit, so that a crash or a hang of the
// library ends only the child and is named with the step where it happened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inspect.h"
#include "library.h"
#include "platform.h"
#include "protocol.h"

namespace qor::host {

// How long any step that runs the library's code may take beyond its waits, before the
// library is taken to hang there: generous, for a loaded machine and an emulator.
inline constexpr int kPatience = 10000;
// The status of a child that could not send its first record, and so ran nothing of the
// library: the parent starts it again.
inline constexpr int kUnheard = 86;

// The report of one run: the parent's prints and counts each result, unless it only keeps
// them for a report that it writes at the end; the child's sends each as a record to the
// parent.
class Report {
 public:
  explicit Report(bool in_child, bool quiet = false) : in_child_(in_child), quiet_(quiet) {}

  void Result(const std::string& id, bool ok, const std::string& what,
              const std::vector<Figure>& figures = {});
  // A check that cannot run here, and why.
  void NotRun(const std::string& id, const std::string& why);
  void Say(const std::string& text) const;
  // Code of the library runs from here on, for at most `limit_ms`. In the child, false when
  // the parent could not be told.
  bool Step(const std::string& what, long long limit_ms) const;

  // The child's findings that are no result, which only the child sends: the loader's
  // message when the library did not load, or has no QOR_Function; the version resource; and
  // that the file is sound: sent once it has answered (in call mode, before the user's
  // commands) and again once it has unloaded.
  void NotLoaded(const std::string& message) const;
  // The file that the loader found for a library named without a folder.
  void Found(const std::string& file) const;
  void NoExport(const std::string& message) const;
  void Version(const std::string& resource) const;
  void Proven() const;
  // The answer to the user's command number `index`, or null, and how long the call took.
  void Answer(std::size_t index, const char* answer, double took_ms) const;

  int held() const { return held_; }
  int failed() const { return failed_; }
  const std::vector<std::string>& failures() const { return failures_; }
  const std::vector<Finding>& findings() const { return findings_; }
  bool quiet() const { return quiet_; }

 private:
  void Keep(Finding finding);

  bool in_child_;
  bool quiet_;
  int held_ = 0;
  int failed_ = 0;
  std::vector<std::string> failures_;
  std::vector<Finding> findings_;
};

// What the parent learnt from the child.
struct Outcome {
  bool proven = false;
  bool loaded = true;
  std::string loader_message;  // when it did not load, or has no export
  std::string failure;         // a crash, a hang or an end of the child, in plain words
  const char* kind = "";       // the failure's kind: "crashed", "hung", "ended", "no-child"
  std::string step;            // where the child was when it failed
};

// What the parent does with the child's findings as they come, beyond the report.
class Listener {
 public:
  virtual void OnVersion(const std::string& /*resource*/) {}
  // The file that the loader found, where the library was named without a folder.
  virtual void OnFound(const std::string& /*file*/) {}
  // `answer` is null when the call returned none.
  virtual void OnAnswer(std::size_t /*index*/, const char* /*answer*/, double /*took_ms*/) {}

 protected:
  Listener() = default;
  Listener(const Listener&) = default;
  Listener& operator=(const Listener&) = default;
  ~Listener() = default;
};

// Runs `work` on `path` in a child, started on Windows with `flag`, `path` and `arguments`,
// and follows it: each step with its time limit, each record as it comes, results into
// `report`.
Outcome Supervise(Report& report, const char* flag, ChildWork work, const std::string& path,
                  const std::vector<std::string>& arguments, Listener* listener);

// Whether a loader should be given the file: its headers say it is a library of this
// target, or leave it to the loader's search, or are no library's at all, which the loader's
// own words then explain. Any other verdict is explained from the headers alone.
bool WorthLoading(const Inspection& inspection);

// A library whose code failed in the child, in plain words.
std::string Unsound(const std::string& path, const std::string& failure);

// The child's side: loads the library, finds the function, runs `calls` on it with the
// child's arguments, unloads it and says that it is sound; returns the child's exit status.
using ChildCalls = void (*)(Report& report, Function function, const std::string& path,
                            const std::vector<std::string>& arguments);
int InChild(Report& report, const std::string& path, const std::vector<std::string>& arguments,
            ChildCalls calls);

}  // namespace qor::host
