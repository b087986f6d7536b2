// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process on Windows, as the parent sees it: this program started anew with its job
// on its command line, two pipes back, one for its records and one for what the library
// writes, and how it ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/errors_windows.h"
#include "shared/utf16_windows.h"
#include "system.h"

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

// A pipe whose reading end stays here and whose writing end the child inherits.
bool ChildPipe(HANDLE& reading, HANDLE& writing, std::string& error) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  reading = nullptr;
  writing = nullptr;
  if (CreatePipe(&reading, &writing, &inherited, 0) &&
      SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0)) {
    return true;
  }
  error = LastErrorText();
  if (reading != nullptr) CloseHandle(reading);
  if (writing != nullptr) CloseHandle(writing);
  return false;
}

void Close(std::intptr_t& handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as a number
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
  handle = -1;
}

// Takes what the pipe holds now into `into`; false, with the handle closed, once it broke.
bool ReadSome(std::intptr_t& handle, std::string& into, bool& got) {
  got = false;
  if (handle == -1) return false;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as a number
  auto* pipe = reinterpret_cast<HANDLE>(handle);
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    Close(handle);
    return false;
  }
  if (available == 0) return true;
  char bytes[4096];
  DWORD read = 0;
  if (!ReadFile(pipe, bytes, available < sizeof bytes ? available : sizeof bytes, &read, nullptr) ||
      read == 0) {
    Close(handle);
    return false;
  }
  into.append(bytes, read);
  got = true;
  return true;
}

}  // namespace

bool StartChild(Child& child, const Job& job, std::string& error, bool& again) {
  again = false;
  const std::wstring self = Widen(SelfPath());
  if (self.empty()) {
    error = "this program cannot find its own file";
    return false;
  }
  // The child writes its records to one pipe, whose handle its command line names, and the
  // library's own output goes to another, as the child's standard output and error; only
  // those two ends are inherited.
  HANDLE records = nullptr;
  HANDLE to_parent = nullptr;
  HANDLE output = nullptr;
  HANDLE written = nullptr;
  if (!ChildPipe(records, to_parent, error)) return false;
  if (!ChildPipe(output, written, error)) {
    CloseHandle(records);
    CloseHandle(to_parent);
    return false;
  }
  std::wstring command = Quote(self) + L" " + Widen(kJobFlag) + L" " + Widen(NameOf(job.kind)) +
                         L" " + Widen(std::to_string(reinterpret_cast<std::uintptr_t>(to_parent))) +
                         L" " + Quote(Widen(job.path));
  for (const std::string& argument : job.arguments) command += L" " + Quote(Widen(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = written;
  startup.hStdError = written;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process) != FALSE;
  // Wine fails a start now and then under a heavy load, with STATUS_INTERNAL_ERROR, when the
  // new process ends during its own start-up: before any code of the library could run, so
  // starting it again is safe.
  again = !started && GetLastError() == ERROR_INTERNAL_ERROR;
  if (!started) error = LastErrorText();
  CloseHandle(to_parent);
  CloseHandle(written);
  if (!started) {
    CloseHandle(records);
    CloseHandle(output);
    return false;
  }
  CloseHandle(process.hThread);
  child.process = reinterpret_cast<std::intptr_t>(process.hProcess);
  child.records = reinterpret_cast<std::intptr_t>(records);
  child.output = reinterpret_cast<std::intptr_t>(output);
  return true;
}

Received Receive(Child& child, std::string& records, std::string& output, int milliseconds) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as a number
  auto* process = reinterpret_cast<HANDLE>(child.process);
  // What the pipes hold now, once no more records can come: the library's last words too.
  const auto drain = [&] {
    bool got = true;
    while (got && ReadSome(child.output, output, got)) {
    }
    Close(child.output);
    Close(child.records);
    return Received::kEnd;
  };
  // An anonymous pipe has no wait with a time limit: the two are looked at until one holds
  // something, the records' breaks, or the child ends.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (child.records != -1) {
    bool got_output = false;
    bool got_records = false;
    (void)ReadSome(child.output, output, got_output);
    if (!ReadSome(child.records, records, got_records)) return drain();
    if (got_output || got_records) return Received::kData;
    // The child may have written its last records and ended since the pipes were looked at:
    // those are read first, until the pipe breaks, which it does once no end that could write
    // is open; under Wine that may come a moment after the child's end. A process of its own
    // that kept the pipe open keeps the parent half a second at most.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      const ULONGLONG grace = GetTickCount64() + 500;
      while (GetTickCount64() < grace) {
        if (!ReadSome(child.records, records, got_records)) return drain();
        if (got_records) return Received::kData;
        Sleep(5);
      }
      return drain();
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return Received::kQuiet;
    (void)WaitForSingleObject(process, static_cast<DWORD>(until - now < 5 ? until - now : 5));
  }
  return drain();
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
  Close(child.records);
  Close(child.output);
  return end;
}

}  // namespace qor::host
