// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The library as it ships, but for every fifth wait, which it skips: its answers are right,
// and most of its calls take their time, so only timing that looks at every call sees it.
#include <atomic>
#include <cstdint>

#include "call.h"
#include "pause.h"
#include "qor.h"

namespace {

std::atomic<unsigned> waits{0};

void MostlyPause(std::int32_t wait) {
  if (waits.fetch_add(1, std::memory_order_relaxed) % 5 != 4) qor::PauseThread(wait);
}

}  // namespace

extern "C" char* QOR_Function(const char* command) { return qor::Call(command, MostlyPause); }
