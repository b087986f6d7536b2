// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process on Windows: this program started anew, a pipe back to the parent, and
// how the child ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "errors_windows.h"
#include "platform.h"
#include "utf16_windows.h"

namespace qor::host {

namespace {

// One argument of a command line, as the C runtime splits it again: backslashes stand for
// themselves but before a quote, where each one is doubled and the quote escaped.
std::wstring Quote(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows them.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

namespace {

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool StartChild(Child& child, const char* flag, ChildWork, const std::string& path,
                const std::vector<std::string>& arguments, std::string& error, bool& again) {
  again = false;
  const std::wstring self = Widen(SelfPath());
  if (self.empty()) {
    error = "this program cannot find its own file";
    return false;
  }
  // The child writes to one end of the pipe as its standard output and error; only that end
  // is inherited.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherited, 0) ||
      !SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0)) {
    error = LastErrorText();
    if (reading != nullptr) CloseHandle(reading);
    if (writing != nullptr) CloseHandle(writing);
    return false;
  }
  std::wstring command = Quote(self) + L" " + Widen(flag) + L" " + Quote(Widen(path));
  for (const std::string& argument : arguments) command += L" " + Quote(Widen(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writing;
  startup.hStdError = writing;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process) != FALSE;
  // Wine fails a start now and then under a heavy load, with STATUS_INTERNAL_ERROR, when the
  // new process ends during its own start-up: before any code of the library could run, so
  // starting it again is safe.
  again = !started && GetLastError() == ERROR_INTERNAL_ERROR;
  if (!started) error = LastErrorText();
  CloseHandle(writing);
  if (!started) {
    CloseHandle(reading);
    return false;
  }
  CloseHandle(process.hThread);
  child.process = reinterpret_cast<std::intptr_t>(process.hProcess);
  child.channel = reinterpret_cast<std::intptr_t>(reading);
  return true;
}

int RunAsChild(ChildWork work, const std::string& path, const std::vector<std::string>& arguments) {
  // A crash must end this child at once, with its code, rather than wait at an error dialog
  // or in a debugger (Wine starts one).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheException);
  return work(path, arguments);
}

bool SendToParent(const std::string& bytes) {
  HANDLE parent = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(parent, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &wrote,
                   nullptr) ||
        wrote == 0) {
      return false;
    }
    sent += wrote;
  }
  return true;
}

Received Receive(Child& child, std::string& received, int milliseconds) {
  // NOLINTBEGIN(performance-no-int-to-ptr): handles kept as numbers
  auto* channel = reinterpret_cast<HANDLE>(child.channel);
  auto* process = reinterpret_cast<HANDLE>(child.process);
  // NOLINTEND(performance-no-int-to-ptr)
  if (child.channel == -1) return Received::kEnd;
  // An anonymous pipe has no wait with a time limit: it is looked at until it holds
  // something, closes, or the child ends.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(channel, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available > 0) {
      char bytes[4096];
      DWORD got = 0;
      if (!ReadFile(channel, bytes, available < sizeof bytes ? available : sizeof bytes, &got,
                    nullptr) ||
          got == 0) {
        break;
      }
      received.append(bytes, got);
      return Received::kData;
    }
    // The child may have written its last records and ended since the pipe was looked at:
    // those are read first, until the pipe breaks, which it does once no end that could write
    // is open; under Wine that may come a moment after the child's end. A process of its own
    // that kept the pipe open keeps the parent half a second at most.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      const ULONGLONG grace = GetTickCount64() + 500;
      bool more = false;
      while (!more && PeekNamedPipe(channel, nullptr, 0, nullptr, &available, nullptr) &&
             GetTickCount64() < grace) {
        more = available > 0;
        if (!more) Sleep(5);
      }
      if (more) continue;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return Received::kQuiet;
    (void)WaitForSingleObject(process, static_cast<DWORD>(until - now < 5 ? until - now : 5));
  }
  CloseHandle(channel);
  child.channel = -1;
  return Received::kEnd;
}

ChildEnd EndOfChild(Child& child, int milliseconds) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as a number
  auto* process = reinterpret_cast<HANDLE>(child.process);
  ChildEnd end;
  end.ended = WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
  if (!end.ended) {
    TerminateProcess(process, 1);
    (void)WaitForSingleObject(process, 10000);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) code = static_cast<DWORD>(-1);
  // NTSTATUS codes of errors and warnings, which no program of ours exits with.
  if (end.ended && (code & 0x80000000U) != 0) {
    end.crash = ExceptionName(code);
  } else {
    end.status = static_cast<int>(code);
  }
  CloseHandle(process);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as a number
  if (child.channel != -1) CloseHandle(reinterpret_cast<HANDLE>(child.channel));
  child.channel = -1;
  return end;
}

}  // namespace qor::host
