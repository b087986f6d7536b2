// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Memory laid out so that reading one byte too many faults: `size` readable bytes that end
// exactly where an inaccessible page begins. One definition per operating system.
#pragma once

#include <cstddef>

namespace qor::test {

// Returns the first of `size` (at most one page) readable, writable bytes that are followed
// immediately by a page that may not be touched. The memory lives until the process ends.
char* BytesBeforeGuardPage(std::size_t size);

}  // namespace qor::test
