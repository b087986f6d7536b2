// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#  include <gnu/libc-version.h>
#endif

#include "platform.h"

namespace qor::host {
namespace {

#if defined(QOR_GLIBC_FIRST)
// glibc 2.33 made stat and fstat functions of their own, under that version. Before, its
// header turned them into calls of these, which take the version of the structure's layout
// and which every glibc since has kept.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's names
extern "C" int __xstat64(int layout, const char* path, struct stat64* status);
extern "C" int __fxstat64(int layout, int descriptor, struct stat64* status);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
__asm__(".symver __xstat64,__xstat64@" QOR_GLIBC_FIRST);
__asm__(".symver __fxstat64,__fxstat64@" QOR_GLIBC_FIRST);
#  if defined(__x86_64__)
constexpr int kStatLayout = 1;
#  elif defined(__aarch64__)
constexpr int kStatLayout = 0;
#  else
constexpr int kStatLayout = 3;
#  endif
// Both overloads follow symbolic links and return 0, or -1 with errno set, in either branch of the
// #if, so callers need not know which C library entry point is used.
int StatusOf(const char* path, struct stat64& status) {
  return __xstat64(kStatLayout, path, &status);
}
int StatusOf(int descriptor, struct stat64& status) {
  return __fxstat64(kStatLayout, descriptor, &status);
}
#else
int StatusOf(const char* path, struct stat64& status) { return stat64(path, &status); }
int StatusOf(int descriptor, struct stat64& status) { return fstat64(descriptor, &status); }
#endif

// KindOf calls this only once regular files and folders are ruled out, which is why the last line
// can say neither.
const char* KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (a named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a folder";
}

// The first line of `file` that starts with `key`, its value after the colon or equals sign.
std::string FileValue(const char* file, const char* key) {
  std::FILE* stream = OpenFile(file);
  if (stream == nullptr) return "";
  // A line over 511 bytes arrives in pieces: the value is cut there, and each later piece is
  // compared with the key as if it began a line.
  char line[512];
  std::string value;
  const std::size_t key_size = std::strlen(key);
  // A matching line whose value is empty does not end the search; the next match is tried.
  while (value.empty() && std::fgets(line, sizeof line, stream) != nullptr) {
    if (std::strncmp(line, key, key_size) != 0) continue;
    // For key PRETTY_NAME, the line PRETTY_NAME="Example 12" leaves `at` on the E; the loop below
    // the copy then drops the newline and the closing quote, giving Example 12.
    const char* at = line + key_size;
    while (*at == ' ' || *at == '\t' || *at == ':' || *at == '=' || *at == '"') ++at;
    value = at;
    while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
  }
  (void)std::fclose(stream);
  return value;
}

// Adapts a ThreadBody to the signature pthread_create wants. The argument is the caller's own
// Thread, so that object must stay alive and in place while the thread starts.
void* RunBody(void* argument) {
  auto& thread = *static_cast<Thread*>(argument);
  thread.body(thread.argument);
  return nullptr;
}

}  // namespace

// `what` is filled only for kUnknown (the system's error text) and kOther (a description). Asking
// for the status opens nothing, so a FIFO cannot block here.
FileKind KindOf(const std::string& path, std::string& what) {
  struct stat64 status {};
  if (StatusOf(path.c_str(), status) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, as in a.txt/b where a.txt is a
    // file, so nothing can exist there either.
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::kMissing;
    what = std::strerror(errno);
    return FileKind::kUnknown;
  }
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  what = KindName(status.st_mode);
  return FileKind::kOther;
}

// On success the caller owns the stream and must fclose it, and `error` is left as it was. The
// check by path comes first so that a device or FIFO is normally refused without being opened.
std::FILE* OpenFile(const std::string& path, std::string* error) {
  std::string what;
  const FileKind kind = KindOf(path, what);
  if (kind != FileKind::kRegular) {
    if (error != nullptr) *error = NotAFile(kind, what);
    return nullptr;
  }
  // Not blocking, should it have become a FIFO since; then told again from what is open.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat64 status {};
  if (descriptor < 0 || StatusOf(descriptor, status) != 0 || !S_ISREG(status.st_mode)) {
    // A failed open skips the other two tests, so errno is still the one open set.
    if (error != nullptr) *error = descriptor < 0 ? std::strerror(errno) : "it is not a file";
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  // From here the stream owns the descriptor and fclose closes both; if fdopen fails, the
  // descriptor is still ours to close.
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    close(descriptor);
  }
  return file;
}

// Asks the descriptor rather than seeking to the end, so the stream's position does not move.
// Returns -1 on failure.
long long FileSize(std::FILE* file) {
  struct stat64 status {};
  if (StatusOf(fileno(file), status) != 0) return -1;
  return static_cast<long long>(status.st_size);
}

// All or nothing: a range running past the end of the file gives false, though `out` may be partly
// filled by then. The seek and the read share the stream's one position, so calls on the same
// stream must not overlap.
bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  static_assert(sizeof(off_t) == 8,
                "qor-call reads files of any size: build it with 64-bit offsets");
  // A larger offset would turn negative in the cast to the signed off_t.
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, file) == size;
}

// True means that the stream took all the bytes; they may still sit in its buffer.
bool WriteText(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// A terminal stays open after a program ends.
bool InOwnConsoleWindow() { return false; }

std::string SelfPath() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return "";
  return {path, static_cast<std::size_t>(size)};
}

// realpath resolves symbolic links and needs the path to exist; when it fails, the path comes back
// unchanged. Given a null buffer it allocates the result, which is freed here after the copy.
std::string AbsolutePath(const std::string& path) {
  char* absolute = realpath(path.c_str(), nullptr);
  if (absolute == nullptr) return path;
  std::string result = absolute;
  std::free(absolute);
  return result;
}

std::string SystemDescription() {
  struct utsname name {};
  std::string text = uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Linux";
  const std::string distribution = FileValue("/etc/os-release", "PRETTY_NAME");
  if (!distribution.empty()) text += ", " + distribution;
  return text;
}

std::string ProcessorDescription() {
  struct utsname name {};
  std::string text = uname(&name) == 0 ? name.machine : "unknown";
  std::string model = FileValue("/proc/cpuinfo", "model name");
  // The comparison heeds case, so the lower-case "processor" lines that number the processors do
  // not match.
  if (model.empty()) model = FileValue("/proc/cpuinfo", "Processor");
  if (!model.empty()) text += ", " + model;
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 0) text += ", " + std::to_string(count) + " online";
  return text;
}

std::string CLibraryVersion() {
#if defined(__GLIBC__)
  // This is the glibc running now, which may be newer than the one whose headers were used to
  // build.
  return gnu_get_libc_version();
#else
  return "unknown (not glibc)";
#endif
}

std::string VersionResource(const std::string&) { return ""; }

// No allowance for a wait that ends early, unlike on Windows, where the timer's period is given.
double EarlyByMs() { return 0; }

std::string TimerNote() { return ""; }

// Body and argument are stored before pthread_create, so the new thread is sure to see them.
// JoinThread may be called only after this returned true, and once.
bool StartThread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Enough for the calls and the clock, whatever the system's minimum (128 KiB on aarch64).
  (void)pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
  pthread_t handle{};
  const bool started = pthread_create(&handle, &attributes, RunBody, &thread) == 0;
  pthread_attr_destroy(&attributes);
  // The thread may already be running by now, so its body cannot count on finding the handle set.
  if (started) thread.handle = static_cast<std::uintptr_t>(handle);
  return started;
}

void JoinThread(Thread& thread) {
  (void)pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
}

void SleepMs(int milliseconds) {
  // 1500 ms becomes 1 s and 500 * 1000000 = 500000000 ns; the remainder keeps the second field
  // below the full second that nanosleep refuses.
  struct timespec time {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000
  };
  // When a signal interrupts it, nanosleep writes the time left into the same structure, so the
  // next round sleeps only the rest.
  while (nanosleep(&time, &time) != 0) {
  }
}

namespace {

// The child's end of the pipe, in the child.
int to_parent = -1;

std::string SignalName(int signal) {
  struct Name {
    int signal;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
      {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGKILL, "SIGKILL"},
      {SIGTERM, "SIGTERM"}, {SIGALRM, "SIGALRM"}, {SIGPIPE, "SIGPIPE"}, {SIGXCPU, "SIGXCPU"},
  };
  // The number stands in for signals missing from the table: SIGSEGV gives "SIGSEGV: " and the
  // system's words, SIGHUP gives "signal 1: " and its words.
  std::string name = "signal " + std::to_string(signal);
  for (const Name& known : kNames) {
    if (known.signal == signal) name = known.name;
  }
  const char* words = strsignal(signal);
  return words != nullptr ? name + ": " + words : name;
}

}  // namespace

// The forked child already holds `work` and `path` in its copy of memory, so the command-line flag
// goes unused. Only the parent returns from here; after true, it must call EndOfChild to reap the
// process and close the channel.
bool StartChild(Child& child, const char*, ChildWork work, const std::string& path,
                std::string& error) {
  int channel[2];
  if (pipe(channel) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Whatever this process has buffered is written once, by this process.
  (void)std::fflush(nullptr);
  const pid_t process = fork();
  if (process == 0) {
    // If the child kept this reading end open, its writes would not fail once the parent is gone.
    close(channel[0]);
    to_parent = channel[1];
    // A parent that is gone ends the child at its next word rather than by a signal.
    (void)signal(SIGPIPE, SIG_IGN);
    // _exit skips the exit handlers and stdio buffers copied from the parent. It also means that
    // text which `work` leaves in a stdio buffer is lost.
    _exit(work(path));
  }
  // While the parent held a writing end, Receive would never see the end of the pipe.
  close(channel[1]);
  if (process < 0) {
    error = std::strerror(errno);
    close(channel[0]);
    return false;
  }
  child.process = process;
  child.channel = channel[0];
  return true;
}

// StartChild calls `work` directly after the fork, so child set-up placed here would not reach a
// forked child.
int RunAsChild(ChildWork work, const std::string& path) { return work(path); }

// For the child only: in the parent to_parent is still -1 and the write fails.
bool SendToParent(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = write(to_parent, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    // A write may take only part: if 4 of 10 bytes go, the next round starts at byte 4 with 6
    // left.
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Appends at most 4096 bytes per call, cut wherever the pipe happens to cut them, so a record may
// need several calls. After kEnd the channel is -1, and further calls return kEnd at once.
Received Receive(Child& child, std::string& received, int milliseconds) {
  const int channel = static_cast<int>(child.channel);
  if (channel < 0) return Received::kEnd;
  pollfd ready{channel, POLLIN, 0};
  const int polled = poll(&ready, 1, milliseconds);
  // A signal during the wait also counts as quiet, so kQuiet can come before the time is up.
  if (polled == 0 || (polled < 0 && errno == EINTR)) return Received::kQuiet;
  char bytes[4096];
  ssize_t got = -1;
  while (got < 0) {
    got = read(channel, bytes, sizeof bytes);
    if (got < 0 && errno != EINTR) break;
  }
  // Zero means that every writing end is closed and the pipe is drained: data left by an ended
  // child is read before this.
  if (got <= 0) {
    close(channel);
    child.channel = -1;
    return Received::kEnd;
  }
  received.append(bytes, static_cast<std::size_t>(got));
  return Received::kData;
}

// Ends the child's story whatever its state: waits up to the limit, kills it if it still runs,
// reaps it and closes the channel. `ended` is false when it had to be killed.
ChildEnd EndOfChild(Child& child, int milliseconds) {
  const auto process = static_cast<pid_t>(child.process);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  ChildEnd end;
  int status = 0;
  pid_t waited = 0;
  // waitpid has no time limit, so it is asked about once a millisecond. It is asked before the
  // clock is read, so a limit of 0 still notices a child that has ended.
  while ((waited = waitpid(process, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until) {
    SleepMs(1);
  }
  if (waited == 0) {
    (void)kill(process, SIGKILL);
    // Blocks until the killed child is gone, which leaves no zombie. Until this wait its process
    // number cannot be reused, so the kill reaches no other process.
    waited = waitpid(process, &status, 0);
  } else {
    end.ended = true;
  }
  if (child.channel >= 0) close(static_cast<int>(child.channel));
  child.channel = -1;
  if (waited < 0) {
    end.status = -1;
  } else if (WIFSIGNALED(status)) {
    // After a timeout the signal is the SIGKILL sent above, which is no crash of the child's.
    if (end.ended) end.crash = SignalName(WTERMSIG(status));
  } else {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

namespace {

struct Waiter {
  Function function = nullptr;
  // Needs no atomic: SystemChecks reads it only after joining the thread.
  bool returned = false;
};

[[maybe_unused]] void* WaitLong(void* argument) {
  auto& waiter = *static_cast<Waiter*>(argument);
  // A cancel that takes effect inside this call unwinds the thread from here, so `returned` stays
  // false.
  char* answer = waiter.function("wait=10000");
  waiter.returned = true;
  ReleaseAnswer(answer);
  return nullptr;
}

}  // namespace

// Returns 1 for a failed check, and 0 for one passed or skipped.
int SystemChecks(Function function, const Reporter& reporter) {
#if defined(__SANITIZE_ADDRESS__)
  // Its sigaltstack interceptor fails its own check in a cancelled thread (google/sanitizers
  // #1010), whatever the library does; only a developer's build has it.
  (void)function;
  reporter.say("  skip    cancellation: AddressSanitizer's runtime cannot cancel a thread");
  return 0;
#else
  // glibc unwinds a cancelled thread with GCC's unwinder, which it loads on demand; without
  // it, cancelling any thread ends the process, the library's or not.
  reporter.step("a later load of GCC's unwinder (libgcc_s.so.1) beside it", 10000);
  void* unwinder = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
  if (unwinder == nullptr) {
    reporter.say(
        "  skip    cancellation: this system has no libgcc_s.so.1, without which glibc "
        "cannot cancel any thread");
    return 0;
  }
  // The load was only a probe of whether the library can be found.
  dlclose(unwinder);
  // Lives on this stack frame while the thread uses it, so the join below must come before any
  // return once the thread runs.
  Waiter waiter{function};
  pthread_attr_t attributes;
  pthread_t thread{};
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    (void)pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
    started = pthread_create(&thread, &attributes, WaitLong, &waiter) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    reporter.report(false, "cancellation: cannot start a thread");
    return 1;
  }
  // The wait ends after 10 s of its own, and the check then fails; a cancel that the
  // library turns into anything else ends the process.
  reporter.step("the cancellation of a thread in its call of wait=10000", 25000);
  // Gives the thread time to get into its wait before the cancel.
  SleepMs(100);
  const auto cancelled = std::chrono::steady_clock::now();
  // This only requests the end; the join waits for it, and so the time measured covers both.
  pthread_cancel(thread);
  void* result = nullptr;
  pthread_join(thread, &result);
  const double took =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled)
          .count();
  char line[160];
  (void)std::snprintf(line, sizeof line,
                      "cancellation: a thread cancelled in a 10 s wait ends as cancelled, "
                      "%.0f ms after the cancel",
                      took);
  // If the cancel were ignored, the wait would end some 9900 ms later with `returned` true and a
  // null result, failing all three tests. The 5000 ms limit also catches a thread that ends as
  // cancelled, but only late.
  const bool ok = result == PTHREAD_CANCELED && !waiter.returned && took < 5000;
  reporter.report(ok, line);
  return ok ? 0 : 1;
#endif
}

}  // namespace qor::host

int main(int argc, char** argv) { return qor::host::Main(argc, argv); }
