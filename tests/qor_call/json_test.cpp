// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What the JSON report writes for a text: every control escaped, and U+FFFD for each byte
// that is no part of a UTF-8 character, so that a document about a damaged file stays valid
// JSON and valid UTF-8.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "json.h"

namespace {

struct Case {
  const char* what;
  std::string text;
  const char* written;  // the member's value as the document holds it, quotes and all
};

void PrintTo(const Case& given, std::ostream* out) { *out << given.what; }

class JsonTextTest : public testing::TestWithParam<Case> {};

TEST_P(JsonTextTest, writes_valid_json_and_utf8) {
  qor::host::Json json;
  json.Open().Text("t", GetParam().text).Close();
  EXPECT_EQ(json.text(), std::string("{\n  \"t\": ") + GetParam().written + "\n}");
  EXPECT_TRUE(qor::host::IsUtf8(json.text()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTextTest,
    testing::Values(Case{"plain", "Result=250", "\"Result=250\""},
                    Case{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                    Case{"line breaks and tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
                    Case{"the first control", std::string("a\0b", 3), "\"a\\u0000b\""},
                    Case{"the last C0 control",
                         "a\x1f"
                         "b",
                         "\"a\\u001fb\""},
                    Case{"escape", "\x1b[2J", "\"\\u001b[2J\""},
                    Case{"delete",
                         "a\x7f"
                         "b",
                         "\"a\\u007fb\""},
                    Case{"C1's CSI",
                         "\xc2\x9b"
                         "2J",
                         "\"\\u009b2J\""},
                    Case{"the first character after C1", "\xc2\xa0", "\"\xc2\xa0\""},
                    Case{"a character of two bytes", "J\xc3\xb6rg", "\"J\xc3\xb6rg\""},
                    Case{"a character of four bytes", "\xf0\x9d\x94\xb8", "\"\xf0\x9d\x94\xb8\""},
                    Case{"a lone continuation byte",
                         "a\x80"
                         "b",
                         "\"a\\ufffdb\""},
                    Case{"an overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
                    Case{"an overlong of three bytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
                    Case{"an encoded surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                    Case{"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                    Case{"a character cut short", "a\xe2\x82", "\"a\\ufffd\\ufffd\""}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
      }
      return name;
    });

}  // namespace
