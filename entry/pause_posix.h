// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The POSIX pause's arithmetic, apart from the clock and the sleep so that its edge cases can
// be checked at any instant rather than only at the one the clock happens to give.
#pragma once

#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for timespec

#include <cstdint>

namespace qor {

// The instant `wait` milliseconds (1 or more) after `now`, with its nanoseconds below one
// second, as clock_nanosleep requires of a deadline.
timespec DeadlineAfter(timespec now, std::int32_t wait);

}  // namespace qor
