// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The modules that this process has loaded, on Windows, by the name that the loader took.
#include <windows.h>

#include "shared/loaded.h"
#include "shared/utf16_windows.h"

namespace qor::host {

std::string LoadedFile(const std::string& name) {
  HMODULE module = GetModuleHandleW(Widen(name).c_str());
  if (module == nullptr) return "";
  // A path may be far longer than MAX_PATH; the size returned is the buffer's when it was cut.
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 32768) {
    const DWORD size = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) return Narrow({path.data(), size});
    path.resize(path.size() * 2);
  }
  return "";
}

}  // namespace qor::host
