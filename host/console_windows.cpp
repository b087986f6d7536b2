// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The console on Windows: text goes to a console window as UTF-16, and a program alone in a
// window of its own is one that Explorer started.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/errors_windows.h"
#include "shared/ntdll_windows.h"
#include "shared/utf16_windows.h"
#include "system.h"

namespace qor::host {
namespace {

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
}  // namespace qor::host
