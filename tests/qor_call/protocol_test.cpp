// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The records between the child that runs the library and qor-call: each kind and each step
// comes back as it was sent, a line that is no record is told apart, a record cut short or
// damaged reads as what is left of it, and no byte that the library supplies can split a
// record, add a part or end a line.
#include <gtest/gtest.h>

#include <string>

#include "shared/protocol.h"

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
  for (const Kind kind : kKinds) {
    for (const std::string text : {"", "two\nlines", "Jörg Ελλάδα 日本 \x01\x7f\xff"}) {
      const Record record = RoundTrip(kind, text);
      EXPECT_EQ(record.kind, static_cast<char>(kind));
      EXPECT_EQ(record.text, text);
    }
  }
}

TEST(Protocol, framing_bytes_in_a_text_are_shown_and_never_frame) {
  EXPECT_EQ(RoundTrip(Kind::kFound,
                      "a\x1e"
                      "b\x1f"
                      "c")
                .text,
            "a\\x1eb\\x1fc");
}

TEST(Protocol, a_line_that_is_no_record_is_told_apart) {
  Record record;
  // A record's byte inside a line starts no record there.
  const std::string inside =
      "half\x1e"
      "Ftext";
  for (const std::string& line : {std::string(), std::string("\x1e"), std::string("F plain text"),
                                  std::string("Result=5"), inside}) {
    EXPECT_FALSE(Read(line, record)) << line;
  }
  // An unknown kind is a record all the same, which the reader leaves alone.
  ASSERT_TRUE(
      Read("\x1eZ"
           "what",
           record));
  EXPECT_EQ(record.kind, 'Z');
  EXPECT_EQ(record.text, "what");
}

TEST(Protocol, every_step_comes_back_with_its_index) {
  for (const Step sent : kSteps) {
    for (const std::size_t index : {std::size_t{0}, std::size_t{7}, std::size_t{4096}}) {
      Step step{};
      std::size_t read = 1;
      ASSERT_TRUE(ReadStep(RoundTrip(Kind::kStep, StepText(sent, index)).text, step, read));
      EXPECT_EQ(step, sent);
      EXPECT_EQ(read, index);
    }
  }
}

TEST(Protocol, a_text_that_names_no_step_is_told_apart) {
  Step step{};
  std::size_t index = 0;
  for (const std::string text : {"", "c", "?3", "c3x", "c-1", "c 3", "10000 its load"}) {
    EXPECT_FALSE(ReadStep(text, step, index)) << text;
  }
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

// An answer longer than any of qor's travels cut, and says so, within a record's length.
TEST(Protocol, a_long_answer_is_cut_and_says_so) {
  const std::string longest(kLongestAnswer, 'x');
  const Answered whole = ReadAnswer(AnswerText(0, longest.c_str(), 1));
  EXPECT_EQ(whole.answer, longest);
  EXPECT_FALSE(whole.cut);
  const std::string longer = longest + "yz";
  const std::string line = Line(Kind::kAnswer, AnswerText(0, longer.c_str(), 1));
  EXPECT_LE(line.size(), kLongestRecord);
  const Answered cut = ReadAnswer(RoundTrip(Kind::kAnswer, AnswerText(0, longer.c_str(), 1)).text);
  EXPECT_EQ(cut.answer, longest);
  EXPECT_TRUE(cut.cut);
  EXPECT_TRUE(cut.answered);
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
