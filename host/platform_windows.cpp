// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform.h"

namespace qor::host {
namespace {

// ntdll's functions are looked up rather than linked: some are undocumented, and Wine's own
// exists only under Wine.
template <typename Function>
Function FromNtdll(const char* name) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// In 100 ns units: the coarsest, the finest and the current period of the system timer.
bool TimerResolution(ULONG& coarsest, ULONG& finest, ULONG& current) {
  using Query = LONG(WINAPI*)(PULONG, PULONG, PULONG);
  const auto query = FromNtdll<Query>("NtQueryTimerResolution");
  return query != nullptr && query(&coarsest, &finest, &current) == 0 && current != 0;
}

std::string Format(const char* format, double value) {
  char text[64];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

DWORD WINAPI RunBody(void* argument) {
  auto& thread = *static_cast<Thread*>(argument);
  thread.body(thread.argument);
  return 0;
}

}  // namespace

std::string SelfPath() {
  char path[MAX_PATH * 4];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size == sizeof path) return "";
  return {path, size};
}

std::string AbsolutePath(const std::string& path) {
  char absolute[MAX_PATH * 4];
  const DWORD size = GetFullPathNameA(path.c_str(), sizeof absolute, absolute, nullptr);
  if (size == 0 || size >= sizeof absolute) return path;
  return {absolute, size};
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string SystemDescription() {
  // GetVersionEx answers a program without a compatibility manifest with Windows 8's
  // version; the kernel's own call tells the truth.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const auto get_version = FromNtdll<GetVersion>("RtlGetVersion");
  std::string text = "Windows";
  if (get_version != nullptr && get_version(&version) == 0) {
    const bool eleven = version.dwMajorVersion == 10 && version.dwBuildNumber >= 22000;
    text += eleven ? " 11" : "";
    text += " (version " + std::to_string(version.dwMajorVersion) + "." +
            std::to_string(version.dwMinorVersion) + ", build " +
            std::to_string(version.dwBuildNumber) + ")";
  }
  using WineVersion = const char*(__cdecl*)();
  if (const auto wine = FromNtdll<WineVersion>("wine_get_version"); wine != nullptr) {
    text += ", under Wine " + std::string(wine());
  }
  return text;
}

std::string ProcessorDescription() {
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  std::string text;
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      text = "x64";
      break;
    case PROCESSOR_ARCHITECTURE_INTEL:
      text = "x86";
      break;
    case PROCESSOR_ARCHITECTURE_ARM64:
      text = "ARM64";
      break;
    default:
      text = "architecture " + std::to_string(system.wProcessorArchitecture);
      break;
  }
  char name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, R"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)",
                   "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS) {
    text += std::string(", ") + name;
  }
  text += ", " + std::to_string(system.dwNumberOfProcessors) + " logical";
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    text += "; this 32-bit program runs under WOW64";
  }
  return text;
}

std::string CLibraryVersion() { return "msvcrt.dll"; }

std::string VersionResource(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> data(size);
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueA(data.data(), "\\", &fixed, &fixed_size) ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return "";
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

double EarlyByMs() {
  ULONG coarsest = 0, finest = 0, current = 0;
  // Without the figure, assume the default period of 15.625 ms.
  return TimerResolution(coarsest, finest, current) ? current / 10000.0 : 15.625;
}

std::string TimerNote() {
  ULONG coarsest = 0, finest = 0, current = 0;
  if (!TimerResolution(coarsest, finest, current)) {
    return "the timer's period is unknown here; the check allows 15.625 ms, its default";
  }
  return Format("the system timer ticks every %.3f ms here (", current / 10000.0) +
         Format("%.3f", finest / 10000.0) + " to " +
         Format("%.3f ms possible). ", coarsest / 10000.0) +
         "A wait shorter than one tick can take up to a whole tick, and Sleep may end up to "
         "one tick early, unless the host raises the resolution for its own process "
         "(timeBeginPeriod)";
}

bool StartThread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  HANDLE handle = CreateThread(nullptr, SIZE_T{64} * 1024, RunBody, &thread,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  thread.handle = reinterpret_cast<std::uintptr_t>(handle);
  return handle != nullptr;
}

void JoinThread(Thread& thread) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): it was a handle before it was kept as a number
  auto* handle = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

void SleepMs(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

namespace {

// One argument of a command line, as the C runtime splits it again.
std::string Quote(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

bool LoadsInAChild(const std::string& path, std::string& error) {
  const std::string self = SelfPath();
  if (self.empty()) return true;
  std::string command = Quote(self) + " " + kLoadInChild + " " + Quote(path);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return true;
  }
  CloseHandle(process.hThread);
  constexpr DWORD kPatience = 30000;
  DWORD code = 0;
  if (WaitForSingleObject(process.hProcess, kPatience) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kPatience);
    error = "the loader hung on it for 30 s";
  } else if (GetExitCodeProcess(process.hProcess, &code) && code >= 0xC0000000) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "the loader crashed on it (exception 0x%08lX)",
                        static_cast<unsigned long>(code));
    error = text;
  } else if (code != 0) {
    SetLastError(code);
    error = LastErrorText();
  }
  CloseHandle(process.hProcess);
  return error.empty();
}

namespace {

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int LoadInThisChild(const std::string& path) {
  // A crash must end this child at once, with its code, rather than wait at an error dialog
  // or in a debugger (Wine starts one).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheException);
  return LoadLibraryA(path.c_str()) != nullptr ? 0 : static_cast<int>(GetLastError());
}

int SystemChecks(Function, void (*)(bool, const std::string&)) { return 0; }

}  // namespace qor::host
