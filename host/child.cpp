// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "child.h"

#include "inspect.h"
#include "platform.h"

namespace qor::host {
namespace to_parent {
namespace {

using protocol::Kind;

bool Send(Kind kind, const std::string& text) { return SendToParent(protocol::Line(kind, text)); }

}  // namespace

void Result(const std::string& id, bool ok, const std::string& what,
            const std::vector<Figure>& figures) {
  (void)Send(Kind::kResult, protocol::ResultText({id, true, ok, what, figures}));
}

void NotRun(const std::string& id, const std::string& why) {
  (void)Send(Kind::kResult, protocol::ResultText({id, false, false, why, {}}));
}

void Say(const std::string& heading) { (void)Send(Kind::kText, heading); }
void Note(const std::string& text) { (void)Send(Kind::kNote, text); }

bool Step(const std::string& what, long long limit_ms) {
  return Send(Kind::kStep, protocol::StepText(limit_ms, what));
}

void NotLoaded(const std::string& message) { (void)Send(Kind::kNotLoaded, message); }
void NoExport(const std::string& message) { (void)Send(Kind::kNoExport, message); }
void Found(const std::string& file) { (void)Send(Kind::kFound, file); }
void Version(const std::string& resource) { (void)Send(Kind::kVersion, resource); }
void Proven() { (void)Send(Kind::kProven, ""); }

void Answer(std::size_t index, const char* answer, double took_ms) {
  (void)Send(Kind::kAnswer, protocol::AnswerText(index, answer, took_ms));
}

}  // namespace to_parent

int InChild(const std::string& path, const std::vector<std::string>& arguments, ChildCalls calls) {
  if (!to_parent::Step("its load", kPatience)) return kUnheard;
  std::string error;
  Library library = OpenLibrary(path, error);
  if (library == nullptr) {
    to_parent::NotLoaded(error);
    return 1;
  }
  if (!HasDirectory(path)) to_parent::Found(FileOf(library, path));
  to_parent::Step("the lookup of QOR_Function", kPatience);
  const Function function = FindFunction(library, "QOR_Function", error);
  if (function == nullptr) {
    to_parent::NoExport(error);
    to_parent::Step("its unload", kPatience);
    CloseLibrary(library);
    return 1;
  }
  calls(function, path, arguments);
  to_parent::Step("its unload", kPatience);
  CloseLibrary(library);
  to_parent::Proven();
  return 0;
}

}  // namespace qor::host
