// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "child/child.h"

#include "shared/loaded.h"

namespace qor::host {

// Turns each finding into one protocol line on the parent's channel, and runs a job's work between
// the library's load and unload. Every record passes through Send; only Step hands its success
// back, the other reports drop it. InChild announces load, lookup and unload before each begins,
// so a crash falls in the step last heard.
bool ToParent::Send(protocol::Kind kind, const std::string& text) const {
  return WriteToParent(channel_, protocol::Line(kind, text));
}

bool ToParent::Step(host::Step step, std::size_t index) const {
  return Send(protocol::Kind::kStep, protocol::StepText(step, index));
}

void ToParent::Result(const std::string& id, bool ok, const std::string& what,
                      const std::vector<Figure>& figures) const {
  (void)Send(protocol::Kind::kResult, protocol::ResultText({id, true, ok, what, figures}));
}

// Shares kResult with Result: the flag after the id, true there and false here, tells a check not
// run from one that failed.
void ToParent::NotRun(const std::string& id, const std::string& why) const {
  (void)Send(protocol::Kind::kResult, protocol::ResultText({id, false, false, why, {}}));
}

void ToParent::NotLoaded(const std::string& message) const {
  (void)Send(protocol::Kind::kNotLoaded, message);
}
void ToParent::NoExport(const std::string& message) const {
  (void)Send(protocol::Kind::kNoExport, message);
}
void ToParent::Found(const std::string& file) const { (void)Send(protocol::Kind::kFound, file); }
void ToParent::Version(const std::string& resource) const {
  (void)Send(protocol::Kind::kVersion, resource);
}
void ToParent::Proven() const { (void)Send(protocol::Kind::kProven, ""); }

void ToParent::Answer(std::size_t index, const char* answer, double took_ms) const {
  (void)Send(protocol::Kind::kAnswer, protocol::AnswerText(index, answer, took_ms));
}

int InChild(const ToParent& parent, const Job& job, Work work) {
  // A parent that cannot be told ends the child here, before the library is loaded.
  if (!parent.Step(Step::kLoad)) return kUnheard;
  std::string error;
  Library library = OpenLibrary(job.path, error);
  if (library == nullptr) {
    parent.NotLoaded(error);
    return 1;
  }
  // Only the parent knows whether the path named a folder; it takes the file for a bare name.
  if (const std::string file = LoadedFile(job.path); !file.empty()) parent.Found(file);
  parent.Step(Step::kLookup);
  const Function function = FindFunction(library, "QOR_Function", error);
  if (function == nullptr) {
    parent.NoExport(error);
    parent.Step(Step::kUnload);
    CloseLibrary(library);
    return 1;
  }
  // The work returns nothing, so the 0 below means loaded, found and run to the end, even where
  // checks failed.
  work(parent, function, job);
  parent.Step(Step::kUnload);
  CloseLibrary(library);
  return 0;
}

}  // namespace qor::host
