// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The records that the child which runs the library's code sends to qor-call, one a line over
// a channel of their own, for both of qor-call's processes: what each kind holds, and how it
// is written and read. Nothing here touches the channel or the library, so both sides, and a
// test, share one definition.
//
// The channel is neither the child's standard output nor its standard error, which go to a
// pipe that the parent only shows: nothing that the library writes there can be a record. A
// record's bytes may still come from the library (its answers, its loader's words), so the
// bytes that frame a record or its parts never pass through as they are: each is written as
// the four characters that the text report shows for it ("\x1d"), and no library can split a
// record, add a figure or end a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shared/steps.h"

namespace qor::host {

// A measured figure of a check, for the machine-readable report: "median", 1.07, "ms".
struct Figure {
  std::string name;
  double value = 0;
  std::string unit;
};

// The status of a child that could not send its first record, and so ran nothing of the
// library: the parent starts it again.
inline constexpr int kUnheard = 86;

// One check as it ended: `id` names it for good ("timing.wait_10"), `what` is its line of
// the text report, and `run` is false for a check that this system cannot run.
struct Finding {
  std::string id;
  bool run = true;
  bool ok = false;
  std::string what;
  std::vector<Figure> figures;
};

namespace protocol {

// Each kind of record: its name in code, and its letter. A step begins (code of the library
// runs from here on); a check's finding; the loader's message when the library did not load,
// or has no QOR_Function; the DLL's version resource (empty when it has none); the file that
// the loader took; the proof (it loaded and answered cleanly, and in the check unloaded too);
// an answer to one of the user's commands.
#define QOR_RECORD_KINDS(X) \
  X(kStep, 'S')             \
  X(kResult, 'R')           \
  X(kNotLoaded, 'L')        \
  X(kNoExport, 'E')         \
  X(kVersion, 'V')          \
  X(kFound, 'F')            \
  X(kProven, 'P')           \
  X(kAnswer, 'A')

enum class Kind : char {
#define QOR_RECORD_KIND(name, letter) name = (letter),
  QOR_RECORD_KINDS(QOR_RECORD_KIND)
#undef QOR_RECORD_KIND
};

inline constexpr Kind kKinds[] = {
#define QOR_RECORD_KIND(name, letter) Kind::name,
    QOR_RECORD_KINDS(QOR_RECORD_KIND)
#undef QOR_RECORD_KIND
};

// The longest line that a sound child sends, its line break aside; the parent takes a longer
// one for what no sound child sends. The child cuts what a library answers to a length that
// keeps every record within it.
inline constexpr std::size_t kLongestRecord = 65536;
inline constexpr std::size_t kLongestAnswer = 1024;

// A record as its line, with the line break that ends it; a line break inside `text` travels
// as a byte that no text keeps.
std::string Line(Kind kind, const std::string& text);

// A line without its line break, as a record; false for a line that is none. A record of an
// unknown kind keeps its letter.
struct Record {
  char kind = 0;
  std::string text;
};
bool Read(const std::string& line, Record& record);

// A step, and which of its kind (the rules' case, the round, the user's command); false for a
// text that names no step.
std::string StepText(Step step, std::size_t index = 0);
bool ReadStep(const std::string& text, Step& step, std::size_t& index);

std::string ResultText(const Finding& finding);
Finding ReadResult(const std::string& text);

// An answer to the user's command at `index`, and how long its call took; `answered` is false
// for a null answer, and `cut` true for one longer than kLongestAnswer, of which that much
// travels. Its bytes travel in hex, whatever the library returned.
struct Answered {
  std::size_t index = 0;
  bool answered = false;
  bool cut = false;
  std::string answer;
  double took_ms = 0;
};
std::string AnswerText(std::size_t index, const char* answer, double took_ms);
Answered ReadAnswer(const std::string& text);

}  // namespace protocol
}  // namespace qor::host
