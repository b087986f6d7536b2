// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdlib>

#include "guard_page.h"

namespace qor::test {

char* BytesBeforeGuardPage(std::size_t size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  if (size > page) std::abort();
  auto* base =
      static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) std::abort();
  DWORD previous = 0;
  if (!VirtualProtect(base + page, page, PAGE_NOACCESS, &previous)) std::abort();
  return base + page - size;
}

}  // namespace qor::test
