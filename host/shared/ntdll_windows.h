// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// ntdll's functions are looked up rather than linked: some are undocumented, and Wine's own
// exists only under Wine.
#pragma once

#include <windows.h>

namespace qor::host {

template <typename Function>
Function FromNtdll(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// Wine's own ntdll says which Wine it is; Windows' has no such function.
inline const char* WineVersion() {
  using Version = const char*(__cdecl*)();
  const auto version = FromNtdll<Version>("wine_get_version");
  return version != nullptr ? version() : nullptr;
}

}  // namespace qor::host
