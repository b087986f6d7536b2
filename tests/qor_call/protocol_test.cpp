// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The records between the child that runs the library and qor-call: each kind comes back as
// it was sent, a line that is no record is told apart, a record cut short or damaged reads as
// what is left of it, and no byte that the library supplies can split a record, add a part
// or end a line.
#include <gtest/gtest.h>

#include <string>

#include "protocol.h"

namespace qor::host::protocol {
namespace {

// A record sent and read back as the parent reads it: a line without its line break.
Record RoundTrip(Kind kind, const std::string& text) {
  const std::string line = Line(kind, text);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
  Record record;
  EXPECT_TRUE(Read(line.substr(0, line.size() - 1), record));
  return record;
}

TEST(Protocol, every_kind_comes_back_with_its_text) {
  for (const Kind kind :
       {Kind::kStep, Kind::kText, Kind::kNote, Kind::kResult, Kind::kNotLoaded, Kind::kNoExport,
        Kind::kVersion, Kind::kFound, Kind::kProven, Kind::kAnswer}) {
    for (const std::string text : {"", "two\nlines", "Jörg Ελλάδα 日本 \x01\x7f\xff"}) {
      const Record record = RoundTrip(kind, text);
      EXPECT_EQ(record.kind, static_cast<char>(kind));
      EXPECT_EQ(record.text, text);
    }
  }
}

TEST(Protocol, framing_bytes_in_a_text_are_shown_and_never_frame) {
  EXPECT_EQ(RoundTrip(Kind::kText,
                      "a\x1e"
                      "b\x1f"
                      "c")
                .text,
            "a\\x1eb\\x1fc");
}

TEST(Protocol, a_line_that_is_no_record_is_told_apart) {
  Record record;
  for (const std::string line : {"", "\x1e", "T plain text", "Result=5"}) {
    EXPECT_FALSE(Read(line, record)) << line;
  }
  // A line that the library began without ending it runs on into the next record.
  EXPECT_EQ(Start("\x1eTtext"), 0U);
  EXPECT_EQ(Start("half a line\x1eTtext"), 11U);
  EXPECT_EQ(Start("no record"), std::string::npos);
  // An unknown kind is a record all the same, which the reader leaves alone.
  ASSERT_TRUE(
      Read("\x1eZ"
           "what",
           record));
  EXPECT_EQ(record.kind, 'Z');
  EXPECT_EQ(record.text, "what");
}

TEST(Protocol, a_step_keeps_its_limit_and_words) {
  long long limit = 0;
  std::string what;
  ReadStep(RoundTrip(Kind::kStep, StepText(20000, "its call of wait=10000")).text, limit, what);
  EXPECT_EQ(limit, 20000);
  EXPECT_EQ(what, "its call of wait=10000");
  ReadStep("no number", limit, what);
  EXPECT_EQ(limit, 0);
  EXPECT_EQ(what, "no number");
}

TEST(Protocol, a_result_keeps_its_outcome_words_and_figures) {
  for (const bool run : {true, false}) {
    for (const bool ok : {true, false}) {
      const Finding sent{
          "timing.wait_10",
          run,
          ok && run,
          "wait=10  x30  10.1 ms",
          {{"shortest", 10.0625, "ms"}, {"calls", 30, "calls"}, {"tiny", 1e-300, ""}}};
      const Finding read = ReadResult(RoundTrip(Kind::kResult, ResultText(sent)).text);
      EXPECT_EQ(read.id, sent.id);
      EXPECT_EQ(read.run, sent.run);
      EXPECT_EQ(read.ok, sent.ok);
      EXPECT_EQ(read.what, sent.what);
      ASSERT_EQ(read.figures.size(), sent.figures.size());
      for (std::size_t i = 0; i < sent.figures.size(); ++i) {
        EXPECT_EQ(read.figures[i].name, sent.figures[i].name);
        EXPECT_EQ(read.figures[i].value, sent.figures[i].value);
        EXPECT_EQ(read.figures[i].unit, sent.figures[i].unit);
      }
    }
  }
}

// A library's answer inside a check's words ("-> Result=5...") cannot add a figure or cut
// the words short.
TEST(Protocol, a_result_whose_words_hold_framing_bytes_keeps_one_part) {
  const Finding sent{"commands.wait=5",
                     true,
                     false,
                     "\"wait=5\" -> Result=5\x1d"
                     "x\x1c"
                     "1\x1cms",
                     {}};
  const Finding read = ReadResult(RoundTrip(Kind::kResult, ResultText(sent)).text);
  EXPECT_EQ(read.what, "\"wait=5\" -> Result=5\\x1dx\\x1c1\\x1cms");
  EXPECT_TRUE(read.figures.empty());
}

TEST(Protocol, a_damaged_or_cut_result_reads_as_what_is_left) {
  const Finding empty = ReadResult("");
  EXPECT_TRUE(empty.run);
  EXPECT_FALSE(empty.ok);
  EXPECT_TRUE(empty.id.empty());
  const Finding no_words = ReadResult("1library.load");
  EXPECT_TRUE(no_words.ok);
  EXPECT_EQ(no_words.id, "library.load");
  EXPECT_TRUE(no_words.what.empty());
  // A figure cut before its unit is left out; the ones before it stay.
  const Finding cut = ReadResult(
      "0id\x1dwhat\x1d"
      "a\x1c"
      "1\x1cms\x1d"
      "b\x1c"
      "2");
  ASSERT_EQ(cut.figures.size(), 1U);
  EXPECT_EQ(cut.figures[0].name, "a");
}

TEST(Protocol, an_answer_keeps_its_bytes_index_and_time) {
  const std::string bytes = "Result=5\x1b[2J\x01\xff";
  const Answered read =
      ReadAnswer(RoundTrip(Kind::kAnswer, AnswerText(3, bytes.c_str(), 5.25)).text);
  EXPECT_EQ(read.index, 3U);
  EXPECT_TRUE(read.answered);
  EXPECT_EQ(read.answer, bytes);
  EXPECT_DOUBLE_EQ(read.took_ms, 5.25);
  const Answered none = ReadAnswer(AnswerText(0, nullptr, 1));
  EXPECT_FALSE(none.answered);
}

TEST(Protocol, a_cut_or_damaged_answer_reads_as_what_is_left) {
  // Hex cut in the middle of a byte, and a digit that is no hex: the bytes before them stay.
  EXPECT_EQ(ReadAnswer("1 2000000 52657").answer, "Re");
  EXPECT_EQ(ReadAnswer("1 2000000 52zz65").answer, "R");
  const Answered empty = ReadAnswer("");
  EXPECT_EQ(empty.index, 0U);
  EXPECT_TRUE(empty.answered);
  EXPECT_TRUE(empty.answer.empty());
}

}  // namespace
}  // namespace qor::host::protocol
