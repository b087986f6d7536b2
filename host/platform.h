// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What qor-call asks of the system it runs on, beyond loading the library (library.h), by job:
// files, the console, the system's description, threads, the child process, and the checks
// that exist on one system only. Each job has a file per system, JOB_posix.cpp and
// JOB_windows.cpp, chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "headers.h"
#include "library.h"

namespace qor::host {

// The program itself, given its arguments in UTF-8; the entry point (qor_call.cpp) calls it.
int Main(int argc, char** argv);

// Files (files_*.cpp). What lies at a path, following links, told without opening it for reading: a
// FIFO or a device may block a read for good, or change when read. For kOther, `what` names it ("a
// FIFO (a named pipe)"); for kUnknown, it holds the system's words.
enum class FileKind { kRegular, kFolder, kMissing, kOther, kUnknown };
FileKind KindOf(const std::string& path, std::string& what);
// Why what KindOf found is no file to read, in plain words.
inline std::string NotAFile(FileKind kind, const std::string& what) {
  switch (kind) {
    case FileKind::kMissing:
      return "there is no file at this path";
    case FileKind::kFolder:
      return "it is a folder";
    case FileKind::kOther:
      return "it is " + what;
    default:
      return what;
  }
}

// Opens a regular file for reading, in binary, by its path in UTF-8; on Windows through the
// wide API, so that a name of any characters opens. Anything else at the path is refused
// unopened. When it fails, `error` (if given) holds the system's words.
std::FILE* OpenFile(const std::string& path, std::string* error = nullptr);
// An open file's size, and reads at any offset, in 64 bits on every target; -1 or false when
// the system cannot tell or read.
long long FileSize(std::FILE* file);
bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t size, unsigned char* out);

// A file held open while it is checked, so that what is hashed and what the child loads can
// be told to be one file: on Windows shared for reading only, so that nothing can write,
// replace or delete it meanwhile; on Linux, where nothing can stop that, its identity and
// its last change are kept to be compared. Holds nothing where the path names no file.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Whether the path names another file now, or the file held was written, linked or renamed
  // since it was first held: its check then holds for no file that is there.
  bool Changed() const;

  // Which file, and its last change, in the system's own units.
  struct Stamp {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t links = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const Stamp&) const = default;
  };

 private:
  std::string path_;
  std::intptr_t handle_ = -1;
  Stamp stamp_;
};

// This program's own file, or empty when the system does not say.
std::string SelfPath();
// `path` made absolute, or as given when it cannot be.
std::string AbsolutePath(const std::string& path);

// The console (console_*.cpp). Writes UTF-8 text to stdout or stderr, as output.h says;
// false when it was not written.
bool WriteText(std::FILE* stream, const std::string& text);
// Whether the program runs alone in a console window of its own and reads its input from it,
// as when Explorer starts it on a double-click: its window then closes when it ends.
bool InOwnConsoleWindow();

// The system's description (system_*.cpp): the operating system and its real version, the
// processor, the C runtime.
std::string SystemDescription();
std::string ProcessorDescription();
std::string CLibraryVersion();

// What a DLL imports that this Windows lacks, in plain words, or empty: each function is
// looked up, by the system's own lookup, in the DLL of that name that this program has loaded
// already; a DLL that it has not is left to the loader. Empty on Linux.
// `which`, when given, is then the index of that import.
std::string MissingImport(const std::vector<Import>& imports, std::size_t* which = nullptr);

// Whether the system's own lookup finds a symbol that an ELF library needs in its version, in
// the library of that name that this program has loaded already; kUnknown where it has not,
// and on Windows.
enum class Found { kUnknown, kYes, kNo };
Found FindVersioned(const Import& import);
// The file of the library of that name (libc.so.6) that this program has loaded, or empty
// where it has none, and on Windows.
std::string LoadedFile(const std::string& name);
// The file that the loader took for `library`, loaded by the bare name `name` through its
// search, or empty where the system does not say: on Linux the loaded file of that name.
std::string FileOf(Library library, const std::string& name);

// The library's own version resource ("1.0.0.0"), or empty where there is none.
std::string VersionResource(const std::string& path);

// How early a wait may end: the system timer's period in milliseconds, where the system lets
// a sleep end up to one period before its time (Windows), and 0 where it never ends early.
double EarlyByMs();
// What the timer means for short waits, for the report; empty where there is nothing to say.
std::string TimerNote();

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
void SleepMs(int milliseconds);

// The child process (process_*.cpp): a child of this program, in which code of a library
// that may be damaged runs: its loader, constructors, calls, threads and unload. A crash or a
// hang there ends only the child. It sends what it finds back through a pipe (SendToParent);
// the parent reads it (Receive), and learns how it ended, ending it if need be (EndOfChild).
struct Child {
  std::intptr_t process = 0;  // a process ID, or a handle on Windows
  std::intptr_t channel = -1;
};
// Starts a child that runs work(path, arguments) and ends with its status: on both systems
// the child's input is that path and those arguments, and nothing else. On POSIX it is this
// process forked, which must then have no thread but its first, and which calls `work` with
// them; on Windows, this program started anew with the command line `flag path
// arguments...`, from which Main calls RunAsChild with them. A start that failed sets
// `again` when starting anew may succeed (the system was short for now); the supervisor,
// which retries every start, decides.
using ChildWork = int (*)(const std::string& path, const std::vector<std::string>& arguments);
bool StartChild(Child& child, const char* flag, ChildWork work, const std::string& path,
                const std::vector<std::string>& arguments, std::string& error, bool& again);
// The child's side, on Windows: stops any crash from waiting at a dialog or in a debugger,
// then runs `work`.
int RunAsChild(ChildWork work, const std::string& path, const std::vector<std::string>& arguments);
bool SendToParent(const std::string& bytes);
// Appends what the child sent within `milliseconds` to `received`: kData when it sent
// something, kEnd once it can send nothing more, kQuiet when the time passed in silence.
enum class Received { kData, kEnd, kQuiet };
Received Receive(Child& child, std::string& received, int milliseconds);
// How the child ended: by its own exit status, or by a crash, which `crash` names
// ("SIGSEGV: Segmentation fault"); `ended` is false when it was still running after
// `milliseconds`, and was then ended by force.
struct ChildEnd {
  bool ended = false;
  int status = 0;
  std::string crash;
};
ChildEnd EndOfChild(Child& child, int milliseconds);

}  // namespace qor::host
