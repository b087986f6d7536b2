// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>
#include <fcntl.h>
#include <io.h>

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

namespace {

// What an open handle is; `what` names anything but a file or a folder.
FileKind KindOfHandle(HANDLE handle, std::string& what) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(handle, &information)) {
        what = LastErrorText();
        return FileKind::kUnknown;
      }
      return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                            : FileKind::kRegular;
    }
    case FILE_TYPE_PIPE:
      what = "a pipe or a FIFO";
      return FileKind::kOther;
    case FILE_TYPE_CHAR:
      what = "a device, such as a console or a serial port";
      return FileKind::kOther;
    default:
      what = "neither a file nor a folder";
      return FileKind::kOther;
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileKind KindOf(const std::string& path, std::string& what) {
  // Opened for no access at all, which reads nothing; the flag lets a folder open too.
  HANDLE handle = CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
      return FileKind::kMissing;
    }
    what = LastErrorText();
    return FileKind::kUnknown;
  }
  const FileKind kind = KindOfHandle(handle, what);
  CloseHandle(handle);
  return kind;
}

std::FILE* OpenFile(const std::string& path, std::string* error) {
  std::string what;
  const FileKind kind = KindOf(path, what);
  if (kind != FileKind::kRegular) {
    if (error != nullptr) *error = NotAFile(kind, what);
    return nullptr;
  }
  HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = LastErrorText();
    return nullptr;
  }
  // Told again from what is open, should the path have changed since.
  if (KindOfHandle(handle, what) != FileKind::kRegular) {
    if (error != nullptr) *error = "it is not a file";
    CloseHandle(handle);
    return nullptr;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    if (error != nullptr) *error = "the C runtime takes no more files";
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = "the C runtime takes no more files";
    _close(descriptor);
  }
  return file;
}

long long FileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime keeps the handle as a number
  auto* handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
  return size.QuadPart;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, file) == size;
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

namespace {

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool StartChild(Child& child, const char* flag, ChildWork, const std::string& path,
                std::string& error) {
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
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writing;
  startup.hStdError = writing;
  PROCESS_INFORMATION process{};
  bool started = false;
  // Wine fails a start now and then under a heavy load, with STATUS_INTERNAL_ERROR, when the
  // new process ends during its own start-up: before any code of the library could run, so
  // starting it again is safe.
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process) != FALSE;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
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

int RunAsChild(ChildWork work, const std::string& path) {
  // A crash must end this child at once, with its code, rather than wait at an error dialog
  // or in a debugger (Wine starts one).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheException);
  return work(path);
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
    // A process of its own that kept the pipe open must not keep the parent waiting. The
    // child may have written its last records and ended since the pipe was looked at: those
    // are read first.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      if (PeekNamedPipe(channel, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        continue;
      }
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

int SystemChecks(Function, const Reporter&) { return 0; }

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
