// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process, the only one where code of the library runs: it loads the file, finds
// QOR_Function, runs the check or the user's calls on it and unloads it, and tells qor-call
// each finding as a record on the channel that it was given (shared/protocol.h). It keeps
// nothing and prints nothing: what the user reads is the parent's, which also times each step
// by its own table of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "child/library.h"
#include "shared/job.h"
#include "shared/protocol.h"

namespace qor::host {

// What the child says, each call one record to the parent, as it happens: the child keeps
// nothing of what it found.
class ToParent {
 public:
  explicit ToParent(std::intptr_t channel) : channel_(channel) {}

  // Code of the library runs from here on, in this step; false when the parent could not be
  // told.
  bool Step(Step step, std::size_t index = 0) const;

  void Result(const std::string& id, bool ok, const std::string& what,
              const std::vector<Figure>& figures = {}) const;
  // A check that cannot run here, and why.
  void NotRun(const std::string& id, const std::string& why) const;
  // The loader's message when the library did not load, or has no QOR_Function.
  void NotLoaded(const std::string& message) const;
  void NoExport(const std::string& message) const;
  // The file that the loader took, where it has one of the library's name loaded.
  void Found(const std::string& file) const;
  void Version(const std::string& resource) const;
  // The file is sound: it loaded and answered (in call mode, before the user's commands; in
  // the check, all of its checks), and in the check it unloaded too.
  void Proven() const;
  // The answer to the user's command number `index`, or null, and how long the call took.
  void Answer(std::size_t index, const char* answer, double took_ms) const;

 private:
  bool Send(protocol::Kind kind, const std::string& text) const;

  std::intptr_t channel_;
};

// Writes bytes to the parent's channel (channel_*.cpp); false when they did not all go.
bool WriteToParent(std::intptr_t channel, const std::string& bytes);

// Makes this process a child that a crash ends at once, with its code, rather than one that
// waits at an error dialog or in a debugger (Windows), and that a parent gone ends at its
// next word rather than by a signal (POSIX).
void PrepareChild();

// Loads the library, finds the function, runs `work` on it, unloads it; returns the child's
// exit status.
using Work = void (*)(const ToParent& parent, Function function, const Job& job);
int InChild(const ToParent& parent, const Job& job, Work work);

// The jobs: the check (check.cpp), and call mode's calls of the user's commands (calls.cpp).
int RunCheckJob(const ToParent& parent, const Job& job);
int RunCallsJob(const ToParent& parent, const Job& job);

// The checks that exist on one system only (system_checks_*.cpp): the cancellation of a
// waiting thread on POSIX; returns how many failed.
int SystemChecks(const ToParent& parent, Function function);

// The library's own version resource ("1.0.0.0"), or empty where there is none
// (version_*.cpp).
std::string VersionResource(const std::string& path);

// Threads (threads_*.cpp), with small stacks, so that a few dozen fit easily into a 32-bit
// process.
using ThreadBody = void (*)(void*);
struct Thread {
  std::uintptr_t handle = 0;
  ThreadBody body = nullptr;
  void* argument = nullptr;
};
bool StartThread(Thread& thread, ThreadBody body, void* argument);
void JoinThread(Thread& thread);

}  // namespace qor::host
