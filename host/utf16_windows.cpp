// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "utf16_windows.h"

#include <cstdint>

namespace qor::host {
namespace {

constexpr char32_t kReplacement = 0xfffd;

void AppendUtf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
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
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    char32_t code = lead & (0x7fU >> (length == 1 ? 0 : length));
    bool whole = lead < 0x80 || (lead >= 0xc2 && lead <= 0xf4 && at + length <= text.size());
    for (std::size_t i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      whole = (next & 0xc0) == 0x80;
      code = code << 6 | (next & 0x3fU);
    }
    // Overlong forms and values past Unicode's last are no characters; a lone surrogate's
    // three bytes are kept as that surrogate.
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (!whole || code < least || code > 0x10ffff) {
      out += static_cast<wchar_t>(kReplacement);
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
    if (code >= 0xd800 && code < 0xdc00 && at + 1 < text.size()) {
      const char32_t low = static_cast<std::uint16_t>(text[at + 1]);
      if (low >= 0xdc00 && low < 0xe000) {
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        ++at;
      }
    }
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace qor::host
