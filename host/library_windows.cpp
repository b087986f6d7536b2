// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdlib>

#include "library.h"
#include "platform.h"
#include "utf16_windows.h"

namespace qor::host {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length != 0 ? Narrow({text, length}) : "";
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

Library OpenLibrary(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryW(Widen(path).c_str());
  if (library == nullptr) error = path + ": " + LastErrorText();
  return reinterpret_cast<Library>(library);
}

Function FindFunction(Library library, const char* name, std::string& error) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
  if (symbol == nullptr) {
    error = std::string(name) + ": " + LastErrorText();
    return nullptr;
  }
  return reinterpret_cast<Function>(reinterpret_cast<void*>(symbol));
}

void CloseLibrary(Library library) { FreeLibrary(static_cast<HMODULE>(library)); }

// The DLL takes its answers from msvcrt.dll's malloc, and this program's free() is msvcrt.dll's.
void ReleaseAnswer(char* answer) { std::free(answer); }

}  // namespace qor::host
