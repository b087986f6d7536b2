// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "errors_windows.h"
#include "library.h"
#include "utf16_windows.h"

namespace qor::host {

Library OpenLibrary(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryW(Widen(path).c_str());
  const DWORD code = GetLastError();
  // The loader catches an exception in a DLL's entry point, and fails the load with its code.
  if (library == nullptr && code >= 0xC0000000) {
    error = path + ": its entry point crashed (" + ExceptionName(code) + "), and the loader " +
            "refused it";
  } else if (library == nullptr) {
    error = path + ": " + LastErrorText();
  }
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

std::string FileOf(Library library, const std::string&) {
  if (library == nullptr) return "";
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 32768) {
    const DWORD size = GetModuleFileNameW(static_cast<HMODULE>(library), path.data(),
                                          static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) return Narrow({path.data(), size});
    path.resize(path.size() * 2);
  }
  return "";
}

// The DLL takes its answers from msvcrt.dll's malloc, and this program's free() is msvcrt.dll's.
void ReleaseAnswer(char* answer) { std::free(answer); }

}  // namespace qor::host
