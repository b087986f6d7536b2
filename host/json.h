// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The machine-readable report is one JSON document, written as it goes. Its text is valid
// UTF-8 whatever it holds: a path may be any bytes (on Windows, a name with an unpaired
// surrogate), and what cannot be a character is written as U+FFFD, with the exact form beside
// it where it matters.
#pragma once

#include <string>
#include <string_view>

namespace qor::host {

class Json {
 public:
  Json& Open(const char* key = nullptr);  // an object, as a member when `key` is given
  Json& Close();
  Json& OpenList(const char* key = nullptr);
  Json& CloseList();
  Json& Text(const char* key, std::string_view value);
  // Text that may hold bytes of no UTF-8 (a library's answer, a loader's words): where it
  // does, its exact bytes follow in hex, as KEY_bytes.
  Json& Exact(const char* key, std::string_view value);
  Json& Number(const char* key, double value);
  Json& Boolean(const char* key, bool value);
  Json& Null(const char* key);

  const std::string& text() const { return text_; }

 private:
  void Begin(const char* key);
  Json& OpenWith(const char* key, char open, char close);

  std::string text_;
  std::string depth_;  // the brackets that are open, innermost last
  bool first_ = true;
};

// Whether the text is UTF-8 through and through (on Windows, WTF-8's surrogates are not).
bool IsUtf8(std::string_view text);

}  // namespace qor::host
