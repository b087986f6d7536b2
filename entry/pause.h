// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Blocks the calling thread; one definition per operating system, chosen by the build.
#pragma once

#include <cstdint>

namespace qor {

// Returns only after `wait` milliseconds have passed. A wait of 0 or below gives up the
// processor once and returns at once.
void PauseThread(std::int32_t wait);

}  // namespace qor
