// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstdio>
#include <optional>

#include "facts.h"
#include "inspect.h"
#include "kinds.h"
#include "output.h"
#include "shared/check_ids.h"
#include "supervisor.h"
#include "system.h"

namespace qor::host {

void DescribeFound(const std::string& path) {
  const LibraryFacts library = LibraryFactsOf(path, Inspect(path), FactsOf(path), "", false);
  Print("%s", TextOfFile(ThisProgramFacts(), library).c_str());
}

namespace {

// The parent's side of the check: collects what it finds itself and what the child sends
// into the one result, and hands each piece to the renderer once it is known. What is known
// before the child's first word is said once: the library and the machine, before the first
// result. A library named without a folder, which the loader's search finds, is described
// from the file found, once the child has loaded it.
class Checked final : public Listener {
 public:
  Checked(const std::string& path, const Renderer& renderer)
      : path_(path), renderer_(renderer), inspection_(Look(path)) {
    result_.path = path;
    result_.program = ThisProgramFacts();
  }

  void OnHeading(const std::string& heading) override { Add({Entry::Type::kHeading, heading, {}}); }
  void OnNote(const std::string& text) override { Add({Entry::Type::kNote, text, {}}); }
  void OnFinding(const Finding& finding) override { Add({Entry::Type::kFinding, "", finding}); }

  void OnVersion(const std::string& resource) override {
    resource_ = resource;
    if (HasDirectory(path_)) Describe();
  }

  void OnFound(const std::string& file) override {
    if (described_ || HasDirectory(path_) || file.empty()) return;
    path_ = file;
    inspection_ = Look(file);
    Describe();
  }

  void Result(const std::string& id, bool ok, const std::string& what) {
    Add({Entry::Type::kFinding, "", {id, true, ok, what, {}}});
  }

  // Takes what is known of the library, once: when the child found it, or has ended.
  void Describe() {
    if (described_) return;
    described_ = true;
    result_.described = Describable() || Damaged();
    result_.library = LibraryFactsOf(path_, inspection_, facts_, resource_, Describable());
    result_.machine = ThisMachineFacts();
    // The file has been hashed and read; a change after this shows at the end.
    (void)Changed();
    Show(renderer_.facts(result_));
  }

  // Whether the file changed since it was held, then or now: what was hashed and read may
  // then not be what the child loaded, and no verdict on it holds.
  bool Changed() {
    LibraryFacts& library = result_.library;
    if (!library.changed && held_ && held_->Changed()) {
      library.changed = true;
      library.release.clear();
      library.release_note.clear();
      library.differs.clear();
    }
    return library.changed;
  }

  const Inspection& inspection() const { return inspection_; }
  CheckResult& result() { return result_; }

 private:
  static void Show(const std::string& text) {
    if (text.empty()) return;
    Print("%s", text.c_str());
    (void)std::fflush(stdout);
  }

  void Add(Entry entry) {
    Show(renderer_.entry(entry));
    result_.entries.push_back(std::move(entry));
  }

  // A file of this target whose headers are whole: what it is can be told.
  static bool Describable(const Inspection& inspection) {
    return inspection.verdict == Inspection::Verdict::kLoadable ||
           inspection.verdict == Inspection::Verdict::kLacking;
  }
  bool Describable() const { return Describable(inspection_); }

  // A file that a copy of the release could have become.
  static bool Damaged(const Inspection& inspection) {
    return inspection.verdict == Inspection::Verdict::kDamaged ||
           inspection.verdict == Inspection::Verdict::kNotALibrary;
  }
  bool Damaged() const { return Damaged(inspection_); }

  // Holds the file, then reads its headers and, where they are a library's, its digests.
  Inspection Look(const std::string& path) {
    if (!HasDirectory(path)) return Inspect(path);
    held_.emplace(path);
    Inspection inspection = Inspect(path);
    if (Describable(inspection) || Damaged(inspection)) facts_ = FactsOf(path);
    return inspection;
  }

  std::string path_;
  const Renderer& renderer_;
  std::optional<HeldFile> held_;  // from before the first look at the file to the end
  FileFacts facts_;
  Inspection inspection_;
  std::string resource_;
  CheckResult result_;
  bool described_ = false;
};

}  // namespace

int RunCheck(const std::string& path, const Renderer& renderer, long long patience_ms) {
  Print("%s", renderer.opening(path).c_str());
  Checked checked(path, renderer);
  const Inspection& inspection = checked.inspection();
  Failure& failure = checked.result().failure;
  if (!WorthLoading(inspection)) {
    checked.Describe();
    failure.words = ExplainLoadFailure(path, inspection, "", &failure.kind);
    checked.Result(check_ids::kLibraryLoad, false, "loads and has QOR_Function: " + failure.words);
  } else {
    const Outcome outcome = Supervise(checked, {Job::Kind::kCheck, path, {}}, patience_ms);
    checked.Describe();
    failure.loader_message = outcome.loader_message;
    if (!outcome.failure.empty()) {
      failure.kind = outcome.kind;
      failure.step = outcome.step;
      failure.words = Unsound(path, outcome);
      checked.Result(check_ids::kLibrarySound, false, failure.words);
    } else if (!outcome.loaded) {
      failure.step = outcome.loader_step;
      failure.words = ExplainLoadFailure(path, inspection, outcome.loader_message, &failure.kind);
      checked.Result(check_ids::kLibraryLoad, false,
                     "loads and has QOR_Function: " + failure.words);
    } else if (!outcome.proven) {
      failure.step = outcome.loader_step;
      failure.words = ExplainMissingExport(path, inspection, &failure.kind);
      checked.Result(check_ids::kLibraryLoad, false,
                     "loads and has QOR_Function: " + failure.words);
    }
    // A damaged file that the loader was given all the same (a copy of the release whose
    // bytes differ, or one whose damage no loader reads): whatever came of it, the file is cut
    // short or damaged, which its kind then says.
    if (!inspection.damage.empty()) {
      const std::string words = path + ": " + inspection.damage + ".";
      checked.Result(check_ids::kLibraryIntact, false, "its bytes are whole: " + words);
      if (failure.kind.empty() || failure.kind == kinds::kCrashed || failure.kind == kinds::kHung ||
          failure.kind == kinds::kEnded) {
        failure.kind = inspection.kind;
        failure.words = words;
      }
    }
  }
  if (checked.Changed()) checked.Result(check_ids::kLibraryUnchanged, false, kChanged);
  // The loader's words belong to a failure, and a library that got through has none.
  if (failure.kind.empty()) failure = {};
  const CheckResult& result = checked.result();
  Print("%s", renderer.end(result).c_str());
  (void)std::fflush(stdout);
  return result.Failed() == 0 ? 0 : 1;
}

}  // namespace qor::host
