// qor-call: loads the qor library by path, as a host such as LabVIEW does, and calls
// QOR_Function once for each command, printing each answer and how long the call took.

#include <chrono>
#include <cstdio>
#include <string>

#include "library.h"

namespace {

int Usage(const char* program) {
  (void)std::fprintf(
      stderr,
      "usage: %s LIBRARY [COMMAND...]\n"
      "Loads LIBRARY (a path to libqor.so or qor.dll), calls QOR_Function with each\n"
      "COMMAND (default: wait=250) and prints the answer and the time the call took.\n",
      program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    return Usage(argv[0]);
  }
  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(argv[1], error);
  if (library == nullptr) {
    (void)std::fprintf(stderr, "qor-call: cannot load %s\n", error.c_str());
    return 1;
  }
  qor::host::Function function = qor::host::FindFunction(library, "QOR_Function", error);
  if (function == nullptr) {
    (void)std::fprintf(stderr, "qor-call: %s has no QOR_Function (%s)\n", argv[1], error.c_str());
    qor::host::CloseLibrary(library);
    return 1;
  }

  const char* const default_command = "wait=250";
  const char* const* commands = argc > 2 ? argv + 2 : &default_command;
  const int count = argc > 2 ? argc - 2 : 1;
  int status = 0;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    char* answer = function(commands[i]);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (answer == nullptr) {
      (void)std::fprintf(stderr, "qor-call: %s: no answer (out of memory)\n", commands[i]);
      status = 1;
      continue;
    }
    std::printf("%s  (%.1f ms)\n", answer, took.count());
    // Each answer shows as its call ends; a write that failed is reported below.
    (void)std::fflush(stdout);
    qor::host::ReleaseAnswer(answer);
  }
  qor::host::CloseLibrary(library);
  // The answers are what the program is for: a script that runs it must learn they were lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    (void)std::fprintf(stderr, "qor-call: cannot write the answers\n");
    status = 1;
  }
  return status;
}
