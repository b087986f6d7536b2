// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call: loads the qor library by path, as a host such as LabVIEW does, and calls
// QOR_Function once for each command, printing each answer and how long the call took; or,
// with --check, tries the library on this machine and reports whether it works here. When
// the library does not load, it says why in plain words, and which archive fits instead.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "call.h"
#include "check.h"
#include "child.h"
#include "inspect.h"
#include "output.h"
#include "platform.h"
#if defined(_WIN32)
#  include "utf16_windows.h"
#endif

namespace {

// Counted by a constructor. On Linux the program's own start-up code runs the constructors
// (to start on older glibc, see glibc_floor.cpp), and it must run each exactly once.
int constructed = 0;
[[maybe_unused]] const bool counted = ++constructed > 0;

using qor::host::Print;
using qor::host::PrintError;

// Asked for, the usage text is the program's output; after wrong arguments, it is an error.
constexpr const char kUsage[] =
    "usage: qor-call [LIBRARY] [COMMAND...]\n"
    "       qor-call --check [--json] [LIBRARY]\n"
    "       qor-call --help | -h | --version\n"
    "Loads LIBRARY (a path to libqor.so or qor.dll; by default the library of this\n"
    "program's own archive, or on Linux the libqor.so.1 that the loader finds, as a\n"
    "package installs it) and calls QOR_Function with each COMMAND (default:\n"
    "wait=250), printing the answer and the time the call took. The first argument\n"
    "is a COMMAND when it holds an '=' and no folder separator, and LIBRARY\n"
    "otherwise: qor-call wait=5 calls the archive's own. A LIBRARY whose name\n"
    "begins with '-' is given as ./-name.\n"
    "  --check    tries the library on this machine and prints a report; it exits 0\n"
    "             only if every check held\n"
    "  --json     with --check, prints the report as one JSON document instead,\n"
    "             which share/qor/qor-check-report.schema.json describes\n"
    "  --help, -h prints this text\n"
    "  --version  prints the version of qor-call and the archive it is of\n";

int Usage() {
  PrintError("%s", kUsage);
  return 2;
}

// An argument where the library goes that begins with '-' and holds no '=' is an option
// misspelt, never a library to look for (a library of such a name is given as ./-name).
bool UnknownOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && argument.find('=') == std::string::npos;
}

int UsageFor(const std::string& option) {
  PrintError("%s", qor::host::Wrapped("qor-call: ",
                                      "unknown option " + option +
                                          " (a library of that name is given as ./" + option + ")",
                                      4)
                       .c_str());
  return Usage();
}

int Help() {
  Print("%s", kUsage);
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
  const int status = path.empty() ? 1 : qor::host::RunCheck(path);
  Print("\nDone; press Enter to close this window.\n");
  (void)std::fflush(stdout);
  for (int c = 0; c != '\n' && c != EOF;) c = std::getchar();
  return status;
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
  if ((help || first == "--version") && argc > 2) return Usage();
  // On Windows, a child that tries the library is this program started anew.
  if (qor::host::ThisProgram().system == qor::host::Target::System::kWindows) {
    if (first == qor::host::kCheckInChild && argc == 3) {
      return qor::host::RunAsChild(qor::host::RunChildCheck, argv[2], {});
    }
    if (first == qor::host::kCallInChild && argc > 3) {
      return qor::host::RunAsChild(qor::host::RunChildCalls, argv[2],
                                   std::vector<std::string>(argv + 3, argv + argc));
    }
  }
  int status = 0;
  if (help) {
    status = Help();
  } else if (first == "--version") {
    status = Version();
  } else if (first == "--check") {
    const bool json = argc > 2 && std::string(argv[2]) == "--json";
    const int given = argc - (json ? 3 : 2);
    if (given > 1) return Usage();
    if (given == 1 && UnknownOption(argv[argc - 1])) return UsageFor(argv[argc - 1]);
    const std::string path = given == 1 ? argv[argc - 1] : OwnLibrary();
    if (path.empty()) return 1;
    status = qor::host::RunCheck(path, json);
  } else {
    if (UnknownOption(first)) return UsageFor(first);
    const bool given = argc > 1 && !IsCommand(first);
    const std::string path = given ? first : OwnLibrary();
    if (path.empty()) return 1;
    const char* const default_command = "wait=250";
    const int skip = given ? 2 : 1;
    const char* const* commands = argc > skip ? argv + skip : &default_command;
    status = qor::host::RunCalls(path, commands, argc > skip ? argc - skip : 1, given);
  }
  // The answers are what the program is for: a script that runs it must learn they were lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || qor::host::OutputFailed()) {
    PrintError("qor-call: cannot write %s\n",
               help || first == "--version" ? "its output" : "the answers");
    status = 1;
  }
  return status;
}

// The arguments: on Windows in UTF-16, as Windows holds them, rather than through the ANSI
// code page, which turns every character that it lacks into another.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(qor::host::Narrow(argv[i]));
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return qor::host::Main(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return qor::host::Main(argc, argv); }
#endif
