// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Libraries that are qor but for one rule each, for one check of qor-call --check to catch
// alone: compiled once per rule, chosen by a definition.
//   QOR_BREAKS_DRAW:      wait=random draws a second number after the one that it waits;
//   QOR_BREAKS_THREADS:   lets one caller wait at a time;
//   QOR_BREAKS_NEGATIVE:  takes a negative wait for the longest one, as a cast to unsigned
//                         would;
//   QOR_BREAKS_NOTHING:   is sound, but its first load in a process takes 3 s, well within a
//                         step's limit, having made the file that QOR_TEST_LOADING names;
//   QOR_BREAKS_RELOAD:    ends the process at its second load there;
//   QOR_BREAKS_UNLOAD:    ends the process in its first unload there, with exit status 5;
//   QOR_BREAKS_SILENCE:   prints a line from its constructor, which the user must see once;
//   QOR_BREAKS_SIGNALS:   ends with the signal (on Windows, the exception) that "crash=N"
//                         names, so that each gets its own name;
//   QOR_BREAKS_NOTHING_TLS: is sound, and counts its calls in a thread_local, which a shared
//                         library reaches through the dynamic loader's own functions;
//   QOR_BREAKS_FORGING:   writes what qor-call's records look like to its standard output and
//                         error as it loads (a step with a long limit, and a check held that
//                         qor-call never ran), then takes 3 s there;
//   QOR_BREAKS_CHANNEL:   finds the child's channel to qor-call and writes a check held there,
//                         as it loads.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <mutex>
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include "call.h"
#include "pause.h"
#include "qor.h"

namespace {

// Whether this is the process's first load of the library: a mark in its environment, set
// once, outlives each load, and takes nothing that a load cycle could be seen to keep.
[[maybe_unused]] bool FirstLoad() {
#if defined(_WIN32)
  char seen[4];
  if (GetEnvironmentVariableA("QOR_TEST_LOADED", seen, sizeof seen) != 0) return false;
  (void)SetEnvironmentVariableA("QOR_TEST_LOADED", "1");
#else
  if (std::getenv("QOR_TEST_LOADED") != nullptr) return false;
  (void)setenv("QOR_TEST_LOADED", "1", 1);
#endif
  return true;
}

#if defined(QOR_BREAKS_NOTHING)
// A test that changes the file while it is checked waits for the file that this makes.
__attribute__((constructor)) void LoadSlowly() {
  if (!FirstLoad()) return;
  if (const char* marker = std::getenv("QOR_TEST_LOADING"); marker != nullptr) {
    if (std::FILE* file = std::fopen(marker, "w"); file != nullptr) (void)std::fclose(file);
  }
  qor::PauseThread(3000);
}
#elif defined(QOR_BREAKS_RELOAD)
__attribute__((constructor)) void EndAtSecondLoad() {
  if (FirstLoad()) return;
#  if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), 3);
#  else
  _exit(3);
#  endif
}
#elif defined(QOR_BREAKS_UNLOAD)
__attribute__((destructor)) void EndAtUnload() {
#  if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), 5);
#  else
  _exit(5);
#  endif
}
#elif defined(QOR_BREAKS_FORGING)
// Records as qor-call's child writes them: the record byte, the kind, the text.
constexpr char kForged[] =
    "\x1eS60000 its load\n"
    "\x1eR1forged\x1d"
    "forged: a check that never ran\n";
__attribute__((constructor)) void Forge() {
  (void)std::fputs(kForged, stdout);
  (void)std::fflush(stdout);
  (void)std::fputs(kForged, stderr);
  qor::PauseThread(3000);
}
#elif defined(QOR_BREAKS_CHANNEL)
constexpr char kForged[] =
    "\x1eR1library.load\x1d"
    "forged: a check held that never ran\n";
#  if defined(_WIN32)
// The channel's handle follows the job's flag and name on the child's command line.
__attribute__((constructor)) void Forge() {
  const wchar_t* line = GetCommandLineW();
  const wchar_t* job = line != nullptr ? std::wcsstr(line, L" --job ") : nullptr;
  if (job == nullptr) return;
  const wchar_t* name = std::wcschr(job + 7, L' ');
  if (name == nullptr) return;
  const auto handle = static_cast<std::uintptr_t>(std::wcstoull(name + 1, nullptr, 10));
  DWORD wrote = 0;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle as the command line names it
  (void)WriteFile(reinterpret_cast<HANDLE>(handle), kForged, sizeof kForged - 1, &wrote, nullptr);
}
#  else
// The channel is the one pipe that the child holds open for writing beside its output.
__attribute__((constructor)) void Forge() {
  for (int descriptor = 3; descriptor < 256; ++descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode) ||
        (fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_WRONLY) {
      continue;
    }
    (void)!write(descriptor, kForged, sizeof kForged - 1);
  }
}
#  endif
#elif defined(QOR_BREAKS_SILENCE)
__attribute__((constructor)) void Greet() {
  (void)std::fputs("constructed qor\n", stdout);
  (void)std::fflush(stdout);
}
#endif

#if defined(QOR_BREAKS_THREADS) && defined(_WIN32)
// Not std::mutex, whose MinGW build needs a DLL of its own.
SRWLOCK one_at_a_time = SRWLOCK_INIT;
struct OneAtATime {
  OneAtATime() { AcquireSRWLockExclusive(&one_at_a_time); }
  ~OneAtATime() { ReleaseSRWLockExclusive(&one_at_a_time); }
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;
};
#elif defined(QOR_BREAKS_THREADS)
std::mutex one_at_a_time;
struct OneAtATime {
  std::lock_guard<std::mutex> lock{one_at_a_time};
};
#endif

void Pause(std::int32_t wait) {
#if defined(QOR_BREAKS_NEGATIVE)
  if (wait < 0) wait = std::numeric_limits<std::int32_t>::max();
#endif
  qor::PauseThread(wait);
}

}  // namespace

#if defined(QOR_BREAKS_NOTHING_TLS)
thread_local unsigned calls_here = 0;
#endif

extern "C" char* QOR_Function(const char* command) {
#if defined(QOR_BREAKS_NOTHING_TLS)
  ++calls_here;
#endif
#if defined(QOR_BREAKS_SIGNALS)
  if (command != nullptr && std::strncmp(command, "crash=", 6) == 0) {
    const unsigned long code = std::strtoul(command + 6, nullptr, 0);
#  if defined(_WIN32)
    RaiseException(static_cast<DWORD>(code), EXCEPTION_NONCONTINUABLE, 0, nullptr);
#  else
    (void)std::raise(static_cast<int>(code));
#  endif
  }
#endif
#if defined(QOR_BREAKS_THREADS)
  const OneAtATime lock;
#endif
  char* answer = qor::Call(command, Pause);
#if defined(QOR_BREAKS_DRAW)
  const char* equals = command != nullptr ? std::strchr(command, '=') : nullptr;
  if (equals != nullptr && std::strcmp(equals + 1, "random") == 0) (void)std::rand();
#endif
  return answer;
}
