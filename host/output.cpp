// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform.h"

namespace qor::host {
namespace {

bool lost = false;

void Write(std::FILE* stream, const char* format, std::va_list arguments) {
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) {
    lost = lost || stream == stdout;
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  (void)std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  if (!WriteText(stream, text) && stream == stdout) lost = true;
}

}  // namespace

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

std::string Wrapped(const std::string& lead, const std::string& text, std::size_t indent) {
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
        if (fits == at) fits = text.find(' ', at);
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
  return out;
}

bool OutputFailed() { return lost; }

}  // namespace qor::host
