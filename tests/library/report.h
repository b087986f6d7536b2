// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The plain programs among the tests print a line per check and close with the count, in the
// form CTest's log and a reader both take at a glance.
#pragma once

#include <cstdio>
#include <string>

namespace qor::test {

inline int passed = 0;
inline int failed = 0;

inline bool Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  (void)std::fflush(stdout);
  ++(ok ? passed : failed);
  return ok;
}

inline int Summary() {
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace qor::test
