// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "guard_page.h"

namespace qor::test {

char* BytesBeforeGuardPage(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size > page) std::abort();
  void* region =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) std::abort();
  char* base = static_cast<char*>(region);
  if (mprotect(base + page, page, PROT_NONE) != 0) std::abort();
  return base + page - size;
}

}  // namespace qor::test
