// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// How qor-call breaks its lines: within the console's columns, never between a number and
// its unit, and never inside a path that is to be copied whole.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "output.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line's columns: its characters, whatever their bytes.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xc0U) != 0x80U ? 1 : 0;
  return columns;
}

struct Case {
  const char* what;
  std::string text;
  std::string whole;  // what must stay on one line
};

// Named by what it is in CTest's list, not by its bytes.
void PrintTo(const Case& given, std::ostream* out) { *out << given.what; }

class WrappedTest : public testing::TestWithParam<Case> {};

TEST_P(WrappedTest, keeps_within_the_columns_and_keeps_what_belongs_together) {
  const Case& given = GetParam();
  const std::string out = qor::host::Wrapped("qor-call: ", given.text, 4, given.whole);
  bool whole_on_a_line = false;
  for (const std::string& line : Lines(out)) {
    if (line.find(given.whole) != std::string::npos) whole_on_a_line = true;
    if (line.find(given.whole) == std::string::npos || line.size() <= qor::host::kColumns) {
      EXPECT_LE(line.size(), qor::host::kColumns) << line;
    }
  }
  EXPECT_TRUE(whole_on_a_line) << out;
  // Each line is as full as it can be: the first word of the next would not have fit on it.
  const std::vector<std::string> lines = Lines(out);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string next = lines[i + 1].substr(lines[i + 1].find_first_not_of(' '));
    const std::string word =
        next.rfind(given.whole, 0) == 0 ? given.whole : next.substr(0, next.find(' '));
    EXPECT_GT(Columns(lines[i]) + 1 + Columns(word), qor::host::kColumns)
        << "\"" << word << "\" would have fit on: " << lines[i];
  }
  std::string rejoined;
  for (const std::string& line : Lines(out)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (!rejoined.empty()) rejoined += ' ';
    rejoined += line.substr(start);
  }
  EXPECT_EQ(rejoined, "qor-call: " + given.text);
}

// Each text is as long as makes a break fall right inside what must stay together.
INSTANTIATE_TEST_SUITE_P(
    Breaks, WrappedTest,
    testing::Values(
        Case{"a figure and its unit",
             "a waiting thread that is cancelled ends as cancelled, and it ends 1.5 ms after "
             "the cancel",
             "1.5 ms"},
        Case{"a count of bytes",
             "the heap grew after every round of loads and unloads, in all by 4096 bytes in the "
             "end",
             "4096 bytes"},
        Case{"a time limit in seconds",
             "the library's load did not end within the time that it is given, 10 s: it hung",
             "10 s:"},
        Case{"a line that fills every column and then a word",
             "cannot load ./abcdefghijklmnopqrstuvwxyz.so: there is no file at this path.", "this"},
        Case{"a path with spaces",
             "cannot load /a folder/of many words and more words, and still more/libqor.so.1: "
             "there is no file at this path.",
             "/a folder/of many words and more words, and still more/libqor.so.1:"}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != '\0'; ++c) name += *c == ' ' ? '_' : *c;
      return name;
    });

// A line takes every column there is, and a column is a character, whatever its bytes: the
// text after the 10 columns of "qor-call: " is 69 columns, or one more.
TEST(Wrapped, fills_the_last_column_and_counts_characters_not_bytes) {
  const std::string ascii = "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdef";
  const std::string greek = "Ελλάδα Ελλάδα Ελλάδα Ελλάδα Ελλάδα Ελλάδα Ελλάδα Ελλάδα Ελλάδα abcdef";
  for (const std::string& text : {ascii, greek}) {
    EXPECT_EQ(Lines(qor::host::Wrapped("qor-call: ", text, 4)).size(), 1U) << text;
    EXPECT_EQ(Lines(qor::host::Wrapped("qor-call: ", text + "x", 4)).size(), 2U) << text;
  }
}

// A word longer than a line, such as an answer that a damaged library made, is cut where the
// line ends, never inside a character or an escaped byte; a path stays whole all the same.
TEST(Wrapped, cuts_a_word_longer_than_a_line_but_keeps_a_path_whole) {
  const std::string word = std::string(67, 'x') + "\x01" + std::string(60, 'y') + "\xc3\xb6";
  const std::string cut = qor::host::Wrapped("qor-call: ", word, 4);
  std::string rejoined;
  for (const std::string& line : Lines(cut)) {
    EXPECT_LE(Columns(line), qor::host::kColumns) << line;
    // The escape of the byte that the first line's room ends in goes on whole to the next.
    EXPECT_EQ(line.find("\\x0") == std::string::npos, line.find("\\x01") == std::string::npos)
        << line;
    rejoined += line.substr(line.find_first_not_of(' '));
  }
  EXPECT_EQ(rejoined,
            "qor-call: " + std::string(67, 'x') + "\\x01" + std::string(60, 'y') + "\xc3\xb6");
  const std::string path = "/" + std::string(100, 'p') + "/Jörg Ελλάδα/libqor.so.1";
  const std::vector<std::string> kept = Lines(qor::host::Wrapped("qor-call: ", path, 4, path));
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0], "qor-call: " + path);
}

}  // namespace
