// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process on POSIX, as the parent sees it: this process forked with two pipes back,
// one for its records and one for what the library writes, and how it ended.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shared/timer.h"
#include "system.h"

namespace qor::host {

namespace {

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
  std::string name = "signal " + std::to_string(signal);
  for (const Name& known : kNames) {
    if (known.signal == signal) name = known.name;
  }
  const char* words = strsignal(signal);
  return words != nullptr ? name + ": " + words : name;
}

void Close(std::intptr_t& descriptor) {
  if (descriptor >= 0) (void)close(static_cast<int>(descriptor));
  descriptor = -1;
}

// Reads what there is at `descriptor` into `into`; false, with the descriptor closed, once
// nothing more can come.
bool ReadSome(std::intptr_t& descriptor, std::string& into) {
  char bytes[4096];
  ssize_t got = -1;
  while (got < 0) {
    got = read(static_cast<int>(descriptor), bytes, sizeof bytes);
    if (got < 0 && errno != EINTR) break;
  }
  if (got <= 0) {
    Close(descriptor);
    return false;
  }
  into.append(bytes, static_cast<std::size_t>(got));
  return true;
}

// Whether the child has ended, without taking its status, which EndOfChild takes.
bool Ended(pid_t process) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == process;
}

}  // namespace

bool StartChild(Child& child, const Job& job, std::string& error, bool& again) {
  again = false;
  // Neither pipe reaches a program that the library starts: only the child's standard output
  // and error, which it makes of one, do.
  int records[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (pipe2(records, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    for (const int end : {records[0], records[1], output[0], output[1]}) {
      if (end >= 0) (void)close(end);
    }
    return false;
  }
  // Whatever this process has buffered is written once, by this process.
  (void)std::fflush(nullptr);
  const pid_t process = fork();
  if (process == 0) {
    close(records[0]);
    close(output[0]);
    // What the library writes itself goes to a pipe that the parent only shows, escaped,
    // never raw on the terminal, and never where the records go. Line by line, as a
    // terminal takes it. Nor does the library read the user's terminal.
    (void)dup2(output[1], STDOUT_FILENO);
    (void)dup2(output[1], STDERR_FILENO);
    close(output[1]);
    if (const int nothing = open("/dev/null", O_RDONLY); nothing >= 0) {
      (void)dup2(nothing, STDIN_FILENO);
      if (nothing != STDIN_FILENO) close(nothing);
    }
    (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
    _exit(RunJob(job, records[1]));
  }
  close(records[1]);
  close(output[1]);
  if (process < 0) {
    // Short of processes or memory for now.
    again = errno == EAGAIN;
    error = std::strerror(errno);
    close(records[0]);
    close(output[0]);
    return false;
  }
  child.process = process;
  child.records = records[0];
  child.output = output[0];
  return true;
}

Received Receive(Child& child, std::string& records, std::string& output, int milliseconds) {
  const auto process = static_cast<pid_t>(child.process);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // What is in the pipes now, once no more can come: the library's last words too.
  const auto drain = [&] {
    for (auto [descriptor, into] :
         {std::pair{&child.records, &records}, {&child.output, &output}}) {
      pollfd ready{static_cast<int>(*descriptor), POLLIN, 0};
      while (*descriptor >= 0 && poll(&ready, 1, 0) > 0 && ReadSome(*descriptor, *into)) {
      }
      Close(*descriptor);
    }
    return Received::kEnd;
  };
  while (child.records >= 0) {
    pollfd ready[2] = {{static_cast<int>(child.records), POLLIN, 0},
                       {static_cast<int>(child.output), POLLIN, 0}};
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               until - std::chrono::steady_clock::now())
                               .count();
    // The child's end is looked for now and then: a process that the library started may
    // hold the pipes open long after the child itself has ended.
    const int polled = poll(ready, child.output >= 0 ? 2 : 1,
                            static_cast<int>(std::clamp<long long>(left, 0, 100)));
    if (polled < 0 && errno != EINTR) return drain();
    const auto readable = [](const pollfd& descriptor) {
      return (descriptor.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    };
    bool got = false;
    if (polled > 0 && child.output >= 0 && readable(ready[1])) {
      got = ReadSome(child.output, output);
    }
    if (polled > 0 && readable(ready[0])) {
      if (!ReadSome(child.records, records)) return drain();
      got = true;
    }
    if (got) return Received::kData;
    if (polled == 0 && Ended(process)) return drain();
    if (left <= 0) return Received::kQuiet;
  }
  return drain();
}

ChildEnd EndOfChild(Child& child, int milliseconds) {
  const auto process = static_cast<pid_t>(child.process);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  ChildEnd end;
  int status = 0;
  pid_t waited = 0;
  while ((waited = waitpid(process, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until) {
    SleepMs(1);
  }
  if (waited == 0) {
    (void)kill(process, SIGKILL);
    waited = waitpid(process, &status, 0);
  } else {
    end.ended = true;
  }
  Close(child.records);
  Close(child.output);
  if (waited < 0) {
    end.status = -1;
  } else if (WIFSIGNALED(status)) {
    if (end.ended) end.crash = SignalName(WTERMSIG(status));
    end.killed = end.ended && WTERMSIG(status) == SIGKILL;
  } else {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace qor::host
