// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What qor-call asks of the system it runs on, beyond loading the library: where it lies
// itself, what the machine is, threads with small stacks, and the checks that exist on one
// system only. One definition per operating system, chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "library.h"

namespace qor::host {

// The program itself, given its arguments in UTF-8; each system's entry point calls it.
int Main(int argc, char** argv);

// Opens a file by its path in UTF-8, with fopen's modes; on Windows through the wide API, so
// that a name of any characters opens.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Writes UTF-8 text to stdout or stderr, as output.h says; false when it was not written.
bool WriteText(std::FILE* stream, const std::string& text);

// Whether the program runs alone in a console window of its own and reads its input from it,
// as when Explorer starts it on a double-click: its window then closes when it ends.
bool InOwnConsoleWindow();

// This program's own file, or empty when the system does not say.
std::string SelfPath();
// `path` made absolute, or as given when it cannot be.
std::string AbsolutePath(const std::string& path);

bool IsFolder(const std::string& path);

// Windows only: GetLastError's code and the system's words for it.
std::string LastErrorText();

// The operating system and its real version, the processor, the C runtime.
std::string SystemDescription();
std::string ProcessorDescription();
std::string CLibraryVersion();

// The library's own version resource ("1.0.0.0"), or empty where there is none.
std::string VersionResource(const std::string& path);

// How early a wait may end: the system timer's period in milliseconds, where the system lets
// a sleep end up to one period before its time (Windows), and 0 where it never ends early.
double EarlyByMs();
// What the timer means for short waits, for the report; empty where there is nothing to say.
std::string TimerNote();

// Threads with small stacks, so that a few dozen fit easily into a 32-bit process.
using ThreadBody = void (*)(void*);
struct Thread {
  std::uintptr_t handle = 0;
  ThreadBody body = nullptr;
  void* argument = nullptr;
};
bool StartThread(Thread& thread, ThreadBody body, void* argument);
void JoinThread(Thread& thread);
void SleepMs(int milliseconds);

// Loads `path` once in a child process, where a loader that crashes or hangs on a damaged
// file ends only the child; true when the loader there took it. Otherwise `error` holds the
// loader's message, or starts "the loader crashed" or "the loader hung". Only for a process
// that has no thread of its own running yet. When no child can be started, the answer is true.
bool LoadsInAChild(const std::string& path, std::string& error);
// The child's side where the child is this program started anew (Windows): its exit status.
inline constexpr const char* kLoadInChild = "--load-in-child";
int LoadInThisChild(const std::string& path);

// The checks that exist on this system only (cancellation of a waiting thread on POSIX),
// each reported through `report(ok, what)`; returns how many failed.
int SystemChecks(Function function, void (*report)(bool ok, const std::string& what));

}  // namespace qor::host
