// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/utf8.h"

namespace qor::host {
namespace {

void Quote(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, at, &c);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      // The controls, C1's too, as escapes: the document may go to a terminal.
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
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
    const std::size_t length = DecodeUtf8(text, at);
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

Json& Json::Exact(const char* key, std::string_view value) {
  Text(key, value);
  if (IsUtf8(value)) return *this;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : value) {
    hex += kHex[static_cast<unsigned char>(c) >> 4U];
    hex += kHex[static_cast<unsigned char>(c) & 15U];
  }
  return Text((std::string(key) + "_bytes").c_str(), hex);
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
