// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process on POSIX: this process forked, a pipe back to the parent, and how the
// child ended.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace qor::host {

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
  std::string name = "signal " + std::to_string(signal);
  for (const Name& known : kNames) {
    if (known.signal == signal) name = known.name;
  }
  const char* words = strsignal(signal);
  return words != nullptr ? name + ": " + words : name;
}

}  // namespace

bool StartChild(Child& child, const char*, ChildWork work, const std::string& path,
                const std::vector<std::string>& arguments, std::string& error, bool& again) {
  again = false;
  int channel[2];
  if (pipe(channel) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Whatever this process has buffered is written once, by this process.
  (void)std::fflush(nullptr);
  const pid_t process = fork();
  if (process == 0) {
    close(channel[0]);
    to_parent = channel[1];
    // What the library writes itself goes to the parent, as on Windows, where the channel is
    // the child's standard output and error: the parent shows it escaped, never raw on the
    // terminal. Line by line, as a terminal takes it.
    (void)dup2(channel[1], STDOUT_FILENO);
    (void)dup2(channel[1], STDERR_FILENO);
    (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A parent that is gone ends the child at its next word rather than by a signal.
    (void)signal(SIGPIPE, SIG_IGN);
    _exit(work(path, arguments));
  }
  close(channel[1]);
  if (process < 0) {
    // Short of processes or memory for now.
    again = errno == EAGAIN;
    error = std::strerror(errno);
    close(channel[0]);
    return false;
  }
  child.process = process;
  child.channel = channel[0];
  return true;
}

int RunAsChild(ChildWork work, const std::string& path, const std::vector<std::string>& arguments) {
  return work(path, arguments);
}

bool SendToParent(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = write(to_parent, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

Received Receive(Child& child, std::string& received, int milliseconds) {
  const int channel = static_cast<int>(child.channel);
  if (channel < 0) return Received::kEnd;
  pollfd ready{channel, POLLIN, 0};
  const int polled = poll(&ready, 1, milliseconds);
  if (polled == 0 || (polled < 0 && errno == EINTR)) return Received::kQuiet;
  char bytes[4096];
  ssize_t got = -1;
  while (got < 0) {
    got = read(channel, bytes, sizeof bytes);
    if (got < 0 && errno != EINTR) break;
  }
  if (got <= 0) {
    close(channel);
    child.channel = -1;
    return Received::kEnd;
  }
  received.append(bytes, static_cast<std::size_t>(got));
  return Received::kData;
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
  if (child.channel >= 0) close(static_cast<int>(child.channel));
  child.channel = -1;
  if (waited < 0) {
    end.status = -1;
  } else if (WIFSIGNALED(status)) {
    if (end.ended) end.crash = SignalName(WTERMSIG(status));
  } else {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace qor::host
