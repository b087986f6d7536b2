// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Loads the built library by path through the operating system's loader, as a host does,
// calls the one function it resolves by name, and unloads it again. A plain program: the
// library path is its argument; it prints a line per check and a closing count.
#include <chrono>
#include <cstdio>
#include <string>

#include "child/library.h"
#include "load.h"
#include "report.h"

namespace {

using qor::test::Check;
using qor::test::Summary;

struct Case {
  const char* command;
  const char* answer;
  double wait_ms;
};

const Case kCases[] = {
    {"wait=0", "Result=0", 0},   {"wait=30", "Result=30", 30},  {"key = 20", "Result=20", 20},
    {"wait=-1", "Result=-1", 0}, {"", "Result=0", 0},           {"no equals sign", "Result=0", 0},
    {"=30", "Result=0", 0},      {"k=random=3", "Result=0", 0}, {"k=Random", "Result=0", 0},
};

}  // namespace

int main(int argc, char** argv) {
  const qor::test::Loaded loaded = qor::test::LoadQorFromArguments(argc, argv);
  const qor::host::Library library = loaded.library;
  const qor::host::Function function = loaded.function;
  if (function == nullptr) return Summary();
  std::string missing_error;
  Check(qor::host::FindFunction(library, "qor_function", missing_error) == nullptr,
        "exports nothing under another spelling");

  char* kept = nullptr;
  for (const Case& c : kCases) {
    const auto start = std::chrono::steady_clock::now();
    char* answer = function(c.command);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const std::string text = answer != nullptr ? answer : "(null)";
    Check(text == c.answer, std::string("\"") + c.command + "\" answers " + text);
    Check(took.count() >= c.wait_ms,
          std::string("\"") + c.command + "\" took " + std::to_string(took.count()) + " ms");
    if (kept == nullptr) {
      kept = answer;
    } else {
      qor::host::ReleaseAnswer(answer);
    }
  }

  // The answer belongs to the host, not to the library: it must outlive the library.
  qor::host::CloseLibrary(library);
  Check(kept != nullptr && std::string(kept) == kCases[0].answer,
        "an answer kept across unloading is intact");
  qor::host::ReleaseAnswer(kept);
  return Summary();
}
