// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "child/library.h"
#include "shared/errors_windows.h"
#include "shared/utf16_windows.h"

namespace qor::host {

namespace {

// A path with a folder in it names one file, from the current folder when it is relative.
// LoadLibrary would look a relative one up in its search order instead, beside the program
// first, and so load another file of the same name ("./qor.dll" beside qor-call.exe).
std::wstring FileToLoad(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.find_first_of(L"/\\") == std::wstring::npos) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD size = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (size == 0 || size >= needed) return wide;
  full.resize(size);
  return full;
}

}  // namespace

Library OpenLibrary(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryW(FileToLoad(path).c_str());
  const DWORD code = GetLastError();
  // The loader catches an exception in a DLL's entry point, and fails the load with its code.
  if (library == nullptr && code >= 0xC0000000) {
    error = path + ": its entry point crashed (" + ExceptionName(code) + "), and the loader " +
            "refused it";
  } else if (library == nullptr) {
    error = path + ": " + LastErrorText(path);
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

// The DLL takes its answers from msvcrt.dll's malloc, and this program's free() is msvcrt.dll's.
void ReleaseAnswer(char* answer) { std::free(answer); }

}  // namespace qor::host
