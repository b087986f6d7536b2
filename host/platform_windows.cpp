// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform.h"
#include "utf16_windows.h"

namespace qor::host {
namespace {

// ntdll's functions are looked up rather than linked: some are undocumented, and Wine's own
// exists only under Wine.
template <typename Function>
Function FromNtdll(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// Wine's own ntdll says which Wine it is; Windows' has no such function.
const char* WineVersion() {
  using Version = const char*(__cdecl*)();
  const auto version = FromNtdll<Version>("wine_get_version");
  return version != nullptr ? version() : nullptr;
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

// The handle behind stdout or stderr when it is a console, or null when it is a file, a pipe
// or nothing.
HANDLE ConsoleOf(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)
             ? handle
             : nullptr;
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

bool WriteText(std::FILE* stream, const std::string& text) {
  HANDLE console = ConsoleOf(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Whatever the C runtime holds for this stream goes first.
  (void)std::fflush(stream);
  const std::wstring wide = Widen(text);
  // Older consoles take a limited amount per call.
  constexpr std::size_t kChunk = 8192;
  for (std::size_t at = 0; at < wide.size(); at += kChunk) {
    const auto size = static_cast<DWORD>(wide.size() - at < kChunk ? wide.size() - at : kChunk);
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, size, &written, nullptr) || written != size) {
      return false;
    }
  }
  return true;
}

bool InOwnConsoleWindow() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    return false;
  }
  // A program started from a command prompt shares its console with the prompt.
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  if (WineVersion() == nullptr) return true;
  // Wine gives a program started from a Unix terminal a console of its own too, whose window
  // it never shows: the terminal shows the text, and stays open. Looked up here rather than
  // imported, since only Wine needs it.
  using IsVisible = BOOL(WINAPI*)(HWND);
  HWND window = GetConsoleWindow();
  HMODULE user32 = window != nullptr ? LoadLibraryW(L"user32.dll") : nullptr;
  const auto visible = user32 != nullptr ? reinterpret_cast<IsVisible>(reinterpret_cast<void*>(
                                               GetProcAddress(user32, "IsWindowVisible")))
                                         : nullptr;
  return visible != nullptr && visible(window) != FALSE;
}

std::string SelfPath() {
  // A path may be far longer than MAX_PATH; the size returned is the buffer's when it was cut.
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 32768) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) return Narrow({path.data(), size});
    path.resize(path.size() * 2);
  }
  return "";
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring absolute(needed, L'\0');
  const DWORD size = GetFullPathNameW(wide.c_str(), needed, absolute.data(), nullptr);
  if (size == 0 || size >= needed) return path;
  return Narrow({absolute.data(), size});
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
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
  if (const char* wine = WineVersion(); wine != nullptr) {
    text += ", under Wine " + std::string(wine);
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
  wchar_t name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, LR"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)",
                   L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS) {
    text += ", " + Narrow(name);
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
  const std::wstring wide = Widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> data(size);
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", &fixed, &fixed_size) ||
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

bool LoadsInAChild(const std::string& path, std::string& error) {
  const std::wstring self = Widen(SelfPath());
  if (self.empty()) return true;
  std::wstring command = Quote(self) + L" " + Widen(kLoadInChild) + L" " + Quote(Widen(path));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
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
  return LoadLibraryW(Widen(path).c_str()) != nullptr ? 0 : static_cast<int>(GetLastError());
}

int SystemChecks(Function, void (*)(bool, const std::string&)) { return 0; }

}  // namespace qor::host

// The arguments in UTF-16, as Windows holds them, rather than through the ANSI code page,
// which turns every character that it lacks into another.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(qor::host::Narrow(argv[i]));
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return qor::host::Main(argc, pointers.data());
}
