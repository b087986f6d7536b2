// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call's text between UTF-8 and Windows' UTF-16: every name that Windows can hold comes
// back from UTF-8 as it was, an unpaired surrogate included; bytes that are no UTF-8 become
// U+FFFD, never another character.
#include "shared/utf16_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16, round_trips_every_kind_of_character) {
  const std::wstring names[] = {
      L"",
      L"qor.dll",
      L"J\u00f6rg \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u65e5\u672c",  // two and three bytes
      L"\U0001d538 \U0001f642",                                        // four: surrogate pairs
      std::wstring(L"a") + wchar_t{0xd800} + L"b",                     // unpaired high
      std::wstring(L"a") + wchar_t{0xdc00},                            // unpaired low, last
      std::wstring(1, wchar_t{0xdfff}) + wchar_t{0xdbff},              // a pair reversed
      std::wstring(1, wchar_t{0xd83d}),                                // high, alone and last
  };
  for (const std::wstring& name : names) {
    EXPECT_EQ(qor::host::Widen(qor::host::Narrow(name)), name) << qor::host::Narrow(name);
  }
  EXPECT_EQ(qor::host::Narrow(L"J\u00f6rg \u65e5\U0001d538"),
            "J\xc3\xb6rg \xe6\x97\xa5\xf0\x9d\x94\xb8");
}

TEST(Utf16, takes_bytes_that_are_no_utf8_as_replacement_characters) {
  const struct {
    const char* bytes;
    const wchar_t* wide;
  } cases[] = {
      {"a\x80z", L"a\ufffdz"},        // a continuation byte alone
      {"\xc3", L"\ufffd"},            // cut short
      {"\xc0\xaf", L"\ufffd\ufffd"},  // an overlong '/'
      {"\xe0\x80\xaf", L"\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xff", L"\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::host::Widen(c.bytes), c.wide) << c.bytes;
}

}  // namespace
