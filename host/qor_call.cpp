// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call: loads the qor library by path, as a host such as LabVIEW does, and calls
// QOR_Function once for each command, printing each answer and how long the call took; or,
// with --check, tries the library on this machine and reports whether it works here. When
// the library does not load, it says why in plain words, and which archive fits instead.
#include "qor_call.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "call.h"
#include "check.h"
#include "inspect.h"
#include "output.h"
#include "plan.h"
#include "report.h"
#include "system.h"

namespace {

// Counted by a constructor. On Linux the program's own start-up code runs the constructors
// (to start on older glibc, see glibc_floor.cpp), and it must run each exactly once.
int constructed = 0;
[[maybe_unused]] const bool counted = ++constructed > 0;

using qor::host::Print;
using qor::host::PrintError;

// The command of a call with none given.
constexpr const char kDefaultCommand[] = "wait=250";

// The longest patience that may be asked for, some eleven days: with the longest wait that a
// command can name, and more, it stays far within what a step's limit can count.
constexpr long long kLongestPatienceMs = 1000000000;

// Asked for, the usage text is the program's output; after wrong arguments, it is an error.
std::string UsageText() {
  return std::string(
             "usage: qor-call [--patience SECONDS] [LIBRARY] [COMMAND...]\n"
             "       qor-call --check [--json] [--patience SECONDS] [LIBRARY]\n"
             "       qor-call --help | -h | --version\n"
             "Loads LIBRARY (a path to libqor.so or qor.dll; by default the library of this\n"
             "program's own archive, or on Linux the libqor.so.1 that the loader finds, as a\n"
             "package installs it) and calls QOR_Function with each COMMAND (default:\n") +
         kDefaultCommand +
         "), printing the answer and the time the call took. The first argument\n"
         "is a COMMAND when it holds an '=' and no folder separator, and LIBRARY\n"
         "otherwise: qor-call wait=5 calls the archive's own. A LIBRARY whose name\n"
         "begins with '-' is given as ./-name.\n"
         "  --check    tries the library on this machine and prints a report; it exits 0\n"
         "             only if every check held\n"
         "  --json     with --check, prints the report as one JSON document instead,\n"
         "             which share/qor/qor-check-report.schema.json describes\n"
         "  --patience SECONDS\n"
         "             how long a step of the library may take beyond its own waits\n"
         "             before it is taken to hang (default: " +
         qor::host::Seconds(qor::host::kDefaultPatienceMs) +
         "): more for a slow board or\n"
         "             an emulator, less for a pipeline that must not wait\n"
         "  --help, -h prints this text\n"
         "  --version  prints the version of qor-call and the archive it is of\n";
}

int Usage() {
  PrintError("%s", UsageText().c_str());
  return 2;
}

// Wrong arguments: what is wrong with them, then the usage text.
int UsageFor(const std::string& why) {
  PrintError("%s", qor::host::Wrapped("qor-call: ", why, 4).c_str());
  return Usage();
}

// An argument where the library goes that begins with '-' and holds no '=' is an option
// misspelt, never a library to look for (a library of such a name is given as ./-name).
bool UnknownOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && argument.find('=') == std::string::npos;
}

std::string Unknown(const std::string& option) {
  return "unknown option " + option + " (a library of that name is given as ./" + option + ")";
}

int Help() {
  Print("%s", UsageText().c_str());
  return 0;
}

int Version() {
  Print("qor-call " QOR_VERSION ", %d-bit, of the %s archive\n", qor::host::ThisProgram().bits,
        qor::host::ArchiveOf(qor::host::ThisProgram()).c_str());
  return 0;
}

bool IsCommand(const std::string& argument) {
  const bool windows = qor::host::ThisProgram().system == qor::host::Target::System::kWindows;
  return argument.find('=') != std::string::npos &&
         argument.find_first_of(windows ? "/\\" : "/") == std::string::npos;
}

// Seconds as the option gives them, digits with at most three more after a point, in
// milliseconds; false for any other text, for none at all and for 0. Counted in integers:
// rounding a double would take the maths library, which ARMv7's program needs nowhere else.
bool PatienceOf(const std::string& text, long long& milliseconds) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
  const auto digits = [](const std::string& run) {
    return run.find_first_not_of("0123456789") == std::string::npos;
  };
  if ((whole.empty() && part.empty()) || !digits(whole) || !digits(part) || part.size() > 3 ||
      whole.size() > 7) {
    return false;
  }
  milliseconds = 0;
  for (const char c : whole) milliseconds = milliseconds * 10 + (c - '0');
  long long scale = 100;
  milliseconds *= 1000;
  for (const char c : part) {
    milliseconds += (c - '0') * scale;
    scale /= 10;
  }
  return milliseconds > 0 && milliseconds <= kLongestPatienceMs;
}

// The library of this program's own archive, or of the build tree it was built in: beside
// it (the Windows layout and the build tree), or in the archive's library folder; on Linux,
// failing those, the one that the loader finds by its name.
std::string OwnLibrary() {
  const std::string self = qor::host::SelfPath();
  const std::size_t slash = self.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : self.substr(0, slash + 1);
  for (const std::string& candidate :
       {folder + QOR_CALL_LIBRARY, folder + QOR_CALL_LIBRARY_FROM_BIN "/" QOR_CALL_LIBRARY}) {
    if (std::string what;
        !folder.empty() && qor::host::KindOf(candidate, what) == qor::host::FileKind::kRegular) {
      return candidate;
    }
  }
  // Installed by a package manager, the program lies in the system's folder of programs and
  // the library in the loader's own: the loader finds it by its name, as it does for LabVIEW.
  if (qor::host::ThisProgram().system == qor::host::Target::System::kLinux) {
    return QOR_CALL_LIBRARY;
  }
  if (folder.empty()) {
    PrintError("qor-call: no library given, and this program cannot tell its own folder\n");
    return "";
  }
  PrintError(
      "qor-call: no library given, and none beside this program (%s%s, or in "
      "%s" QOR_CALL_LIBRARY_FROM_BIN "/): give its path\n",
      folder.c_str(), QOR_CALL_LIBRARY, folder.c_str());
  return "";
}

// Explorer starts a double-clicked program in a console window of its own, which closes the
// moment the program ends: there it checks its own library, and keeps the window open until
// the report has been read.
int CheckInOwnWindow() {
  const std::string path = OwnLibrary();
  const int status = path.empty() ? 1
                                  : qor::host::RunCheck(path, qor::host::kTextReport,
                                                        qor::host::kDefaultPatienceMs);
  Print("\nDone; press Enter to close this window.\n");
  (void)std::fflush(stdout);
  for (int c = 0; c != '\n' && c != EOF;) c = std::getchar();
  return status;
}

// What the arguments ask for, or the exit status of arguments that ask for nothing.
struct Request {
  bool check = false;
  bool json = false;
  long long patience_ms = qor::host::kDefaultPatienceMs;
  std::vector<std::string> rest;  // the library, then the commands
};

// Reads the options that come before the library; returns 0 when the request stands, or the
// exit status of a run that has ended (2 for wrong arguments).
int Read(int argc, char** argv, Request& request) {
  int at = 1;
  for (; at < argc; ++at) {
    const std::string option = argv[at];
    if (option == "--check") {
      request.check = true;
    } else if (option == "--json") {
      request.json = true;
    } else if (option == "--patience") {
      if (at + 1 == argc || !PatienceOf(argv[at + 1], request.patience_ms)) {
        return UsageFor(
            "--patience takes a number of seconds above 0 (to the millisecond, as "
            "2.5), at most " +
            qor::host::Seconds(kLongestPatienceMs));
      }
      ++at;
    } else {
      break;
    }
  }
  request.rest.assign(argv + at, argv + argc);
  if (request.json && !request.check) return UsageFor("--json goes with --check");
  if (!request.check) {
    if (!request.rest.empty() && UnknownOption(request.rest[0])) {
      return UsageFor(Unknown(request.rest[0]));
    }
    return 0;
  }
  // The check takes one library at most, after its options.
  for (std::size_t i = 0; i < request.rest.size(); ++i) {
    const std::string& argument = request.rest[i];
    if (argument == "--check" || argument == "--json" || argument == "--patience") {
      return UsageFor(argument + " goes before the library");
    }
    if (UnknownOption(argument)) return UsageFor(Unknown(argument));
    if (i > 0) return UsageFor("--check takes one library, and " + argument + " is another");
  }
  return 0;
}

}  // namespace

int qor::host::Main(int argc, char** argv) {
  if (constructed != 1) {
    PrintError("qor-call: its constructors ran %d times\n", constructed);
    return 70;
  }
  if (argc == 1 && InOwnConsoleWindow()) return CheckInOwnWindow();
  const std::string first = argc > 1 ? argv[1] : "";
  const bool help = first == "--help" || first == "-h";
  if (help || first == "--version") {
    if (argc > 2) return Usage();
    const int status = help ? Help() : Version();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || OutputFailed()) {
      PrintError("qor-call: cannot write its output\n");
      return 1;
    }
    return status;
  }
  Request request;
  if (const int status = Read(argc, argv, request); status != 0) return status;
  int status = 0;
  if (request.check) {
    const std::string path = request.rest.empty() ? OwnLibrary() : request.rest[0];
    if (path.empty()) return 1;
    status = RunCheck(path, request.json ? kJsonReport : kTextReport, request.patience_ms);
  } else {
    const std::vector<std::string>& rest = request.rest;
    const bool given = !rest.empty() && !IsCommand(rest[0]);
    const std::string path = given ? rest[0] : OwnLibrary();
    if (path.empty()) return 1;
    std::vector<const char*> commands;
    for (std::size_t i = given ? 1 : 0; i < rest.size(); ++i) commands.push_back(rest[i].c_str());
    if (commands.empty()) commands.push_back(kDefaultCommand);
    status = RunCalls(path, commands.data(), static_cast<int>(commands.size()), given,
                      request.patience_ms);
  }
  // The answers are what the program is for: a script that runs it must learn they were lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || OutputFailed()) {
    PrintError("qor-call: cannot write the answers\n");
    status = 1;
  }
  return status;
}
