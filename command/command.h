// The text rules: how a command names a wait, and how a wait is written as the answer.
// Pure computation on strings; nothing here touches the operating system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// Source of the pseudo-random number behind "random". Production code draws from the C
// library's generator; tests pass their own so that edge draws can be forced.
using Draw = int (*)();

int DrawFromCLibrary();

// Converts a value as atoi does (C white space skipped, one optional sign, decimal digits up
// to the first non-digit, 0 when there are none), except that a number outside the 32-bit
// range saturates instead of wrapping, so an overlong value can never become a bogus wait.
std::int32_t ParseWait(std::string_view value);

// The wait a command names, in milliseconds: 0 unless the command has a non-empty key before
// its first "=". Draws exactly one number, and only when the value is exactly "random".
std::int32_t SelectWait(std::string_view command, Draw draw = DrawFromCLibrary);

// "Result=" followed by the wait in decimal.
std::string FormatResult(std::int32_t wait);

}  // namespace qor
