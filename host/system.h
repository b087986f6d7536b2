// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What qor-call's parent asks of the system it runs on, by job: files, the console, the
// system's description and what it has, and the child process. Each job has a file per
// system, JOB_posix.cpp (or _linux, where it reads procfs or asks glibc) and JOB_windows.cpp,
// chosen by the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "headers.h"
#include "shared/job.h"

namespace qor::host {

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

// What a DLL imports that this Windows lacks, in plain words ("it imports Beep from
// KERNEL32.dll, which this Windows does not have"), or empty: each function is
// looked up, by the system's own lookup, in the DLL of that name that this program has loaded
// already; a DLL that it has not is left to the loader. Empty on Linux.
// `which`, when given, is then the index of that import.
std::string MissingImport(const std::vector<Import>& imports, std::size_t* which = nullptr);

// Whether the system's own lookup finds a symbol that an ELF library needs in its version, in
// the library of that name that this program has loaded already; kUnknown where it has not,
// and on Windows.
enum class Found { kUnknown, kYes, kNo };
Found FindVersioned(const Import& import);

// The child process (process_*.cpp): a child of this program, in which code of a library
// that may be damaged runs: its loader, constructors, calls, threads and unload. A crash or a
// hang there ends only the child. It sends its records on a channel of their own; what the
// library writes to the child's standard output and error comes on a pipe of its own, which
// the parent only shows.
struct Child {
  std::intptr_t process = 0;   // a process ID, or a handle on Windows
  std::intptr_t records = -1;  // the parent's ends of the two pipes, or -1 once closed
  std::intptr_t output = -1;
};
// Starts a child that runs `job` and ends with its status. On POSIX it is this process forked,
// which must then have no thread but its first, and which runs the job at once; on Windows,
// this program started anew with the job on its command line. A start that failed sets
// `again` when starting anew may succeed (the system was short for now); the supervisor,
// which retries every start, decides.
bool StartChild(Child& child, const Job& job, std::string& error, bool& again);
// Appends what the child sent within `milliseconds`: its records to `records`, and what the
// library wrote to `output`. kData when it sent something, kEnd once it can send no more
// records (the channel closed, or the child ended and all that it wrote has been read),
// kQuiet when the time passed in silence.
enum class Received { kData, kEnd, kQuiet };
Received Receive(Child& child, std::string& records, std::string& output, int milliseconds);
// How the child ended: by its own exit status, or by a crash, which `crash` names
// ("SIGSEGV: Segmentation fault"); `ended` is false when it was still running after
// `milliseconds`, and was then ended by force.
struct ChildEnd {
  bool ended = false;
  int status = 0;
  std::string crash;
  bool killed = false;  // by SIGKILL, which only the system or a user sends
};
ChildEnd EndOfChild(Child& child, int milliseconds);

}  // namespace qor::host
