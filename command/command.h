// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The text rules: how a command names a wait, and how a wait is written as the answer.
// Pure computation on strings; nothing here touches the operating system, allocates or throws,
// so that no call can fail here, whatever state the host's heap is in.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The longest answer, "Result=-2147483648", and its NUL.
inline constexpr std::size_t kAnswerCapacity = 19;

// An answer written in place rather than on the heap.
struct Answer {
  char text[kAnswerCapacity];  // NUL-terminated
  std::size_t size;            // the characters before the NUL

  // Not of a temporary, whose text would be gone by the time the view is read.
  std::string_view view() const& { return {text, size}; }
  std::string_view view() const&& = delete;
};

// What every answer starts with, the wait following it in decimal.
inline constexpr std::string_view kAnswerPrefix = "Result=";

// "Result=" followed by the wait in decimal.
Answer FormatResult(std::int32_t wait);

}  // namespace qor
