// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "command.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qor {
namespace {

constexpr std::string_view kRandomKeyword = "random";
constexpr std::int32_t kRandomWaitSpan = 10000;

// The C locale's white space, which atoi skips: the space, and tab to carriage return, which
// are consecutive in every character set C allows. Deliberately not locale-dependent.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digit's value, or 10 and above for any other character.
constexpr unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

}  // namespace

int DrawFromCLibrary() { return std::rand(); }

std::int32_t ParseWait(std::string_view value) {
  const char* at = value.data();
  const char* const end = at + value.size();
  while (at != end && IsSpace(*at)) ++at;
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  // Accumulate the magnitude in 64 bits and stop growing it once it is past the largest
  // magnitude either sign can hold; the remaining digits cannot bring it back.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (unsigned digit = 0; at != end && (digit = DigitValue(*at)) < 10; ++at) {
    magnitude = magnitude * 10 + digit;
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(signed_value);
}

std::int32_t SelectWait(std::string_view command, Draw draw) {
  // Keys are mostly a few characters long, and for those a plain loop costs less than the call
  // and the wide loads of memchr, which pay off only further on.
  constexpr std::size_t kShortKey = 16;
  const std::size_t head = command.size() < kShortKey ? command.size() : kShortKey;
  std::size_t equals = 0;
  while (equals < head && command[equals] != '=') ++equals;
  if (equals == head) equals = command.find('=', head);
  if (equals == std::string_view::npos || equals == 0) return 0;
  // Built from the pointer rather than with substr, whose range check can throw.
  const std::string_view value(command.data() + equals + 1, command.size() - equals - 1);
  if (value == kRandomKeyword) {
    // rand() is never negative, so the remainder is too and the wait lands in 1..10000.
    return draw() % kRandomWaitSpan + 1;
  }
  return ParseWait(value);
}

Answer FormatResult(std::int32_t wait) {
  Answer answer{};
  std::memcpy(answer.text, kAnswerPrefix.data(), kAnswerPrefix.size());
  // Cannot fail: the room left holds every 32-bit value and the NUL after it.
  char* const end =
      std::to_chars(answer.text + kAnswerPrefix.size(), answer.text + kAnswerCapacity - 1, wait)
          .ptr;
  *end = '\0';
  answer.size = static_cast<std::size_t>(end - answer.text);
  return answer;
}

}  // namespace qor
