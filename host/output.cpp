// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/utf8.h"
#include "system.h"

namespace qor::host {
namespace {

bool lost = false;

void Write(std::FILE* stream, const char* format, std::va_list arguments) {
  std::va_list again;
  va_copy(again, arguments);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_copy set it, which the analyzer loses
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) {
    lost = lost || stream == stdout;
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  (void)std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  if (!WriteText(stream, Shown(text)) && stream == stdout) lost = true;
}

// The length of the UTF-8 character at `at` that a terminal shows as a character, or 0: a
// byte of no UTF-8 or a control, C0's, DEL or C1's.
std::size_t ShownCharacter(const std::string& text, std::size_t at) {
  char32_t code = 0;
  const std::size_t length = DecodeUtf8(text, at, &code);
  const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
  return length > 0 && !control ? length : 0;
}

}  // namespace

std::string Shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = ShownCharacter(text, at);
    if (length > 0 || text[at] == '\n' || text[at] == '\t') {
      out.append(text, at, length > 0 ? length : 1);
      at += length > 0 ? length : 1;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto value = static_cast<unsigned char>(text[at++]);
    out += "\\x";
    out += kHex[value >> 4U];
    out += kHex[value & 0xfU];
  }
  return out;
}

// C's variadic form on purpose: the compiler checks every call's arguments against its format
// (output.h), which a parameter pack would not let it do.
void Print(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): see above
  std::va_list arguments;
  va_start(arguments, format);
  Write(stdout, format, arguments);
  va_end(arguments);
}

void PrintError(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): as Print
  std::va_list arguments;
  va_start(arguments, format);
  Write(stderr, format, arguments);
  va_end(arguments);
}

namespace {

// Characters, not bytes: a UTF-8 continuation byte adds none.
std::size_t WidthOf(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0U) != 0x80U ? 1 : 0;
}

std::size_t Width(const std::string& text, std::size_t from, std::size_t to) {
  std::size_t width = 0;
  for (std::size_t at = from; at < to && at < text.size(); ++at) width += WidthOf(text[at]);
  return width;
}

}  // namespace

namespace {

// Where the text must not break: a unit after its number, and the spaces of what stays whole.
// Shown text holds no control byte of its own, so one stands for such a space until the end.
constexpr char kBound = '\x01';

bool IsUnit(const std::string& text, std::size_t at) {
  static constexpr const char* kUnits[] = {"ms",  "s",   "\xc2\xb5s", "ns", "bytes",
                                           "KiB", "MiB", "GiB",       "%"};
  return std::ranges::any_of(kUnits, [&](const char* unit) {
    const std::size_t length = std::char_traits<char>::length(unit);
    return text.compare(at, length, unit) == 0 &&
           (at + length == text.size() ||
            std::string(" ,.;:)\n").find(text[at + length]) != std::string::npos);
  });
}

// Where `room` characters from `at` end: at a character's first byte, and never inside an
// escaped byte (\xNN).
std::size_t Within(const std::string& text, std::size_t at, std::size_t room) {
  std::size_t end = at;
  for (std::size_t width = 0; end < text.size() && width < room;) width += WidthOf(text[end++]);
  while (end > at && end < text.size() &&
         (static_cast<unsigned char>(text[end]) & 0xc0U) == 0x80U) {
    --end;
  }
  for (std::size_t back = 1; back <= 3 && end >= at + back; ++back) {
    if (text[end - back] == '\\' && text.compare(end - back + 1, 1, "x") == 0) {
      end -= back;
      break;
    }
  }
  return end;
}

std::string Bound(std::string text, const std::string& whole) {
  for (std::size_t at = 1; at + 1 < text.size(); ++at) {
    if (text[at] == ' ' && text[at - 1] >= '0' && text[at - 1] <= '9' && IsUnit(text, at + 1)) {
      text[at] = kBound;
    }
  }
  if (!whole.empty()) {
    for (std::size_t at = text.find(whole); at != std::string::npos;
         at = text.find(whole, at + whole.size())) {
      for (std::size_t i = at; i < at + whole.size(); ++i) {
        if (text[i] == ' ') text[i] = kBound;
      }
    }
  }
  return text;
}

}  // namespace

std::string Wrapped(const std::string& lead, const std::string& given, std::size_t indent,
                    const std::string& whole) {
  // Wrapped as it is shown, so that an escaped byte counts for all the columns it takes.
  const std::string shown = Shown(given);
  const std::string shown_whole = Shown(whole);
  std::vector<std::size_t> whole_at;
  for (std::size_t at = shown_whole.empty() ? std::string::npos : shown.find(shown_whole, 0);
       at != std::string::npos; at = shown.find(shown_whole, at + 1)) {
    whole_at.push_back(at);
  }
  const std::string text = Bound(shown, shown_whole);
  std::string out;
  std::size_t start = 0;
  bool first_line = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string prefix = first_line ? lead : "";
    std::size_t at = start;
    std::size_t further = indent;
    if (!first_line) {
      while (at < end && text[at] == ' ') ++at;
      prefix = std::string(at - start, ' ');
      further = at - start + 2;
    }
    // The line's pieces, each as long as fits.
    for (;;) {
      const std::size_t used = Width(prefix, 0, prefix.size());
      const std::size_t room = kColumns > used ? kColumns - used : 1;
      std::size_t cut = end;
      if (Width(text, at, end) > room) {
        // The last space that leaves the piece within the room.
        std::size_t fits = at;
        for (std::size_t i = at, width = 0; i < end && width <= room; width += WidthOf(text[i++])) {
          if (text[i] == ' ') fits = i;
        }
        if (fits == at) {
          // A word longer than the room is cut where the room ends, unless it is what stays
          // whole.
          const std::size_t word = std::min(text.find(' ', at), end);
          const bool kept = std::ranges::any_of(whole_at, [&](std::size_t from) {
            return from < word && from + shown_whole.size() > at;
          });
          fits = kept ? text.find(' ', at) : Within(text, at, room);
        }
        if (fits != std::string::npos && fits > at && fits < end) cut = fits;
      }
      out += prefix;
      out.append(text, at, cut - at);
      out += '\n';
      if (cut >= end) break;
      at = cut;
      while (at < end && text[at] == ' ') ++at;
      if (at >= end) break;
      prefix = std::string(further, ' ');
    }
    first_line = false;
    start = end + 1;
  }
  for (char& c : out) c = c == kBound ? ' ' : c;
  return out;
}

bool OutputFailed() { return lost; }

}  // namespace qor::host
