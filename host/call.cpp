// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "call.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "command/command.h"
#include "inspect.h"
#include "output.h"
#include "report.h"
#include "shared/timer.h"
#include "supervisor.h"

namespace qor::host {
namespace {

// A failure of call mode, on standard error, within the console's columns; the path stays
// whole, to be copied as it is.
void Fail(const std::string& text, const std::string& path = "") {
  PrintError("%s", Wrapped("qor-call: ", text, 4, path).c_str());
}

// The reported wait of an answer "Result=N", or 0.
long ReportedWait(const std::string& answer) {
  return answer.rfind(kAnswerPrefix, 0) == 0
             ? std::strtol(answer.c_str() + kAnswerPrefix.size(), nullptr, 10)
             : 0;
}

// The parent's side: prints each answer as it comes, and names a call that did not wait.
class Answers final : public Listener {
 public:
  Answers(const char* const* commands, int count, bool named)
      : commands_(commands), count_(count), named_(named) {}

  // The file that the loader took for a bare name, before the first answer.
  void OnFound(const std::string& file) override {
    if (named_ || file.empty()) return;
    DescribeFound(file);
    (void)std::fflush(stdout);
  }

  void OnAnswer(std::size_t index, const char* answer, bool cut, double took_ms) override {
    if (index >= static_cast<std::size_t>(count_)) return;
    const char* command = commands_[index];
    if (answer == nullptr) {
      Fail(std::string(command) + ": no answer (out of memory)");
      failed_ = true;
      return;
    }
    // An answer that a damaged library made too long for a line goes on on the next.
    Print("%s",
          Wrapped("",
                  std::string(answer) + (cut ? "..." : "") + "  (" + Milliseconds(took_ms) + ")", 2)
              .c_str());
    // Each answer shows as its call ends; a write that failed is reported at the end.
    (void)std::fflush(stdout);
    if (cut) {
      Fail(std::string(command) + ": an answer longer than any of qor's, cut here");
      failed_ = true;
    }
    // The answer says which wait the call took: a library that skipped it must not pass.
    const long reported = ReportedWait(answer);
    if (reported > 0 && took_ms < static_cast<double>(reported) - EarlyByMs()) {
      Fail(std::string(command) + " answered " + answer + " after only " + Milliseconds(took_ms) +
           ": the library did not wait");
      failed_ = true;
    }
  }

  bool failed() const { return failed_; }

 private:
  static std::string Milliseconds(double ms) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
  }

  const char* const* commands_;
  int count_;
  bool named_;
  bool failed_ = false;
};

}  // namespace

int RunCalls(const std::string& path, const char* const* commands, int count, bool named,
             long long patience_ms) {
  const Inspection inspection = Inspect(path);
  std::string why;
  std::string loader_message;
  if (!WorthLoading(inspection)) {
    why = ExplainLoadFailure(path, inspection, "");
  } else {
    Answers answers(commands, count, named);
    // The library beside this program is a path, which the loader does not search for.
    if (!named && HasDirectory(path)) {
      DescribeFound(path);
      (void)std::fflush(stdout);
    }
    const Job job{Job::Kind::kCalls, path, std::vector<std::string>(commands, commands + count)};
    const Outcome outcome = Supervise(answers, job, patience_ms);
    loader_message = outcome.loader_message;
    if (outcome.proven) {
      // Past the proof, a failure is in a call of the user's, or in the unload after them.
      if (!outcome.failure.empty()) {
        Fail(Unsound(path, outcome), path);
        return 1;
      }
      // A damaged copy may answer all the same; it is no sound copy of qor.
      if (!inspection.damage.empty()) {
        Fail(path + ": " + inspection.damage, path);
        return 1;
      }
      return answers.failed() ? 1 : 0;
    }
    if (!outcome.failure.empty()) {
      why = Unsound(path, outcome);
    } else if (!outcome.loaded) {
      why = ExplainLoadFailure(path, inspection, outcome.loader_message);
    } else {
      why = ExplainMissingExport(path, inspection);
    }
  }
  if (!loader_message.empty()) why += std::string("\n  ") + kLoaderSaid + loader_message;
  Fail("cannot load " + why, path);
  return 1;
}

}  // namespace qor::host
