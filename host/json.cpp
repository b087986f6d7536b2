// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qor::host {
namespace {

// The length of the UTF-8 character at `at`, or 0 when the bytes there are none: overlong
// forms, surrogates and values past U+10FFFF included.
std::size_t CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  const unsigned lead = byte(0);
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xc0U) == 0x80U; };
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return follows(1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    const unsigned second = byte(1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f)) return 0;
    return follows(1) && follows(2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    const unsigned second = byte(1);
    if ((lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f)) return 0;
    return follows(1) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

void Quote(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterAt(text, at);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void Json::Begin(const char* key) {
  if (!first_) text_ += ',';
  first_ = false;
  if (!depth_.empty()) {
    text_ += '\n';
    text_.append(depth_.size() * 2, ' ');
  }
  if (key != nullptr) {
    Quote(text_, key);
    text_ += ": ";
  }
}

Json& Json::OpenWith(const char* key, char open, char close) {
  Begin(key);
  text_ += open;
  depth_ += close;
  first_ = true;
  return *this;
}

Json& Json::Open(const char* key) { return OpenWith(key, '{', '}'); }

Json& Json::OpenList(const char* key) { return OpenWith(key, '[', ']'); }

Json& Json::Close() {
  if (depth_.empty()) return *this;
  const char bracket = depth_.back();
  depth_.pop_back();
  if (!first_) {
    text_ += '\n';
    text_.append(depth_.size() * 2, ' ');
  }
  text_ += bracket;
  first_ = false;
  return *this;
}

Json& Json::CloseList() { return Close(); }

Json& Json::Text(const char* key, std::string_view value) {
  Begin(key);
  Quote(text_, value);
  return *this;
}

Json& Json::Number(const char* key, double value) {
  Begin(key);
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  char number[40];
  (void)std::snprintf(number, sizeof number, "%.17g", value);
  // The shortest form that gives the value back, for a reader's eye; a whole number whole,
  // told without floor(), which ARMv7 takes from libm, a library that qor-call needs nowhere
  // else.
  if (value > -1e15 && value < 1e15 &&
      value == static_cast<double>(static_cast<long long>(value))) {
    (void)std::snprintf(number, sizeof number, "%.0f", value);
    text_ += number;
    return *this;
  }
  for (int digits = 1; digits < 17; ++digits) {
    char shorter[40];
    (void)std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
    if (std::strtod(shorter, nullptr) == value) {
      (void)std::snprintf(number, sizeof number, "%s", shorter);
      break;
    }
  }
  text_ += number;
  return *this;
}

Json& Json::Boolean(const char* key, bool value) {
  Begin(key);
  text_ += value ? "true" : "false";
  return *this;
}

Json& Json::Null(const char* key) {
  Begin(key);
  text_ += "null";
  return *this;
}

}  // namespace qor::host
