// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#  include <gnu/libc-version.h>
#endif

#include "output.h"
#include "platform.h"

namespace qor::host {
namespace {

// The first line of `file` that starts with `key`, its value after the colon or equals sign.
std::string FileValue(const char* file, const char* key) {
  std::FILE* stream = std::fopen(file, "r");
  if (stream == nullptr) return "";
  char line[512];
  std::string value;
  const std::size_t key_size = std::strlen(key);
  while (value.empty() && std::fgets(line, sizeof line, stream) != nullptr) {
    if (std::strncmp(line, key, key_size) != 0) continue;
    const char* at = line + key_size;
    while (*at == ' ' || *at == '\t' || *at == ':' || *at == '=' || *at == '"') ++at;
    value = at;
    while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
  }
  (void)std::fclose(stream);
  return value;
}

void* RunBody(void* argument) {
  auto& thread = *static_cast<Thread*>(argument);
  thread.body(thread.argument);
  return nullptr;
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool WriteText(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// A terminal stays open after a program ends.
bool InOwnConsoleWindow() { return false; }

std::string SelfPath() {
  char path[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return "";
  return {path, static_cast<std::size_t>(size)};
}

std::string AbsolutePath(const std::string& path) {
  char* absolute = realpath(path.c_str(), nullptr);
  if (absolute == nullptr) return path;
  std::string result = absolute;
  std::free(absolute);
  return result;
}

bool IsFolder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return false;
  closedir(folder);
  return true;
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
  if (model.empty()) model = FileValue("/proc/cpuinfo", "Processor");
  if (!model.empty()) text += ", " + model;
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 0) text += ", " + std::to_string(count) + " online";
  return text;
}

std::string CLibraryVersion() {
#if defined(__GLIBC__)
  return gnu_get_libc_version();
#else
  return "unknown (not glibc)";
#endif
}

std::string VersionResource(const std::string&) { return ""; }

double EarlyByMs() { return 0; }

std::string TimerNote() { return ""; }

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
  if (started) thread.handle = static_cast<std::uintptr_t>(handle);
  return started;
}

void JoinThread(Thread& thread) {
  (void)pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
}

void SleepMs(int milliseconds) {
  struct timespec time {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000
  };
  while (nanosleep(&time, &time) != 0) {
  }
}

bool LoadsInAChild(const std::string& path, std::string& error) {
  int channel[2];
  if (pipe(channel) != 0) return true;  // no child then: the headers were checked all the same
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // A loader, or a constructor, that never returns ends the child all the same.
    alarm(30);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* message = dlerror();
      const std::size_t size = message != nullptr ? std::strlen(message) : 0;
      (void)!write(channel[1], message, size);
    }
    _exit(library != nullptr ? 0 : 1);
  }
  close(channel[1]);
  if (child < 0) {
    close(channel[0]);
    return true;
  }
  char message[1024];
  std::size_t size = 0;
  ssize_t got = 0;
  while (size < sizeof message - 1 &&
         (got = read(channel[0], message + size, sizeof message - 1 - size)) > 0) {
    size += static_cast<std::size_t>(got);
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFSIGNALED(status)) {
    error = "the loader crashed on it (signal " + std::to_string(WTERMSIG(status)) + ", " +
            strsignal(WTERMSIG(status)) + ")";
  } else {
    error.assign(message, size);
  }
  return false;
}

int LoadInThisChild(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 0 : 1;
}

namespace {

struct Waiter {
  Function function = nullptr;
  bool returned = false;
};

[[maybe_unused]] void* WaitLong(void* argument) {
  auto& waiter = *static_cast<Waiter*>(argument);
  char* answer = waiter.function("wait=10000");
  waiter.returned = true;
  ReleaseAnswer(answer);
  return nullptr;
}

}  // namespace

int SystemChecks(Function function, void (*report)(bool ok, const std::string& what)) {
#if defined(__SANITIZE_ADDRESS__)
  // Its sigaltstack interceptor fails its own check in a cancelled thread (google/sanitizers
  // #1010), whatever the library does; only a developer's build has it.
  (void)function;
  (void)report;
  Print("  skip    cancellation: AddressSanitizer's runtime cannot cancel a thread\n");
  return 0;
#else
  // glibc unwinds a cancelled thread with GCC's unwinder, which it loads on demand; without
  // it, cancelling any thread ends the process, the library's or not.
  void* unwinder = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
  if (unwinder == nullptr) {
    Print(
        "  skip    cancellation: this system has no libgcc_s.so.1, without which glibc "
        "cannot cancel any thread\n");
    return 0;
  }
  dlclose(unwinder);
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
    report(false, "cancellation: cannot start a thread");
    return 1;
  }
  SleepMs(100);
  const auto cancelled = std::chrono::steady_clock::now();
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
  const bool ok = result == PTHREAD_CANCELED && !waiter.returned && took < 5000;
  report(ok, line);
  return ok ? 0 : 1;
#endif
}

}  // namespace qor::host

int main(int argc, char** argv) { return qor::host::Main(argc, argv); }
