// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "shared/utf16_windows.h"

#include <cstdint>

#include "shared/utf8.h"

namespace qor::host {
namespace {

// Converts text between UTF-8 and the UTF-16 of Windows' wide calls, one code point at a time.
// Widen puts this character in place of bytes that do not decode, while a lone surrogate passes
// both ways as three bytes, so such a file name survives the round trip.
constexpr char32_t kReplacement = 0xfffd;

void AppendUtf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and whose lower ten give 0xDE00.
    code -= 0x10000;
    out += static_cast<wchar_t>(0xd800 + (code >> 10));
    out += static_cast<wchar_t>(0xdc00 + (code & 0x3ff));
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace

std::wstring Widen(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    // A lone surrogate's three bytes are kept as that surrogate.
    const std::size_t length = DecodeUtf8(text, at, &code, true);
    if (length == 0) {
      out += static_cast<wchar_t>(kReplacement);
      // Only one byte is passed over, so a valid sequence right after a bad byte is still read.
      ++at;
      continue;
    }
    AppendUtf16(out, code);
    at += length;
  }
  return out;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t code = static_cast<std::uint16_t>(text[at]);
    // A high surrogate without a low one after it, or at the end of the text, stays as it is, and
    // AppendUtf8 writes it in three bytes.
    if (code >= 0xd800 && code < 0xdc00 && at + 1 < text.size()) {
      const char32_t low = static_cast<std::uint16_t>(text[at + 1]);
      if (low >= 0xdc00 && low < 0xe000) {
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        // Steps past the low half, which would otherwise be written again on its own.
        ++at;
      }
    }
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace qor::host
