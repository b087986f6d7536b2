// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Whether a process holds more after repeated rounds of something than after the first,
// as checks of the plain programs that load, call, cancel and end threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "child/resources.h"
#include "report.h"

namespace qor::test {

using host::RecordRound;
using host::Resources;

// One check per resource (the heap, the first, only when `count_heap`) over the rounds.
inline void CheckNothingGrew(const std::string& what, const std::vector<std::size_t>& held,
                             bool count_heap = true) {
  for (const host::Growth& growth : host::CompareRounds(held, count_heap)) {
    Check(growth.flat, what + ": " + growth.figures);
  }
}

}  // namespace qor::test
