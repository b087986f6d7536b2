// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The records that the child which runs the library's code sends to qor-call, one a line over
// their channel: what each kind holds, and how it is written and read. Nothing here touches
// the channel or the library, so both sides, and a test, share one definition.
//
// A record's bytes may come from the library (its answers, its loader's words), so the bytes
// that frame a record or its parts never pass through as they are: each is written as the
// four characters that the text report shows for it ("\x1d"), and no library can split a
// record, add a figure or end a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qor::host {

// A measured figure of a check, for the machine-readable report: "median", 1.07, "ms".
struct Figure {
  std::string name;
  double value = 0;
  std::string unit;
};

// How long any step that runs the library's code may take beyond its waits, before the
// library is taken to hang there: generous, for a loaded machine and an emulator. The child
// gives each step its limit from it, and the parent waits a step's start and end by it.
inline constexpr int kPatience = 10000;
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

enum class Kind : char {
  kStep = 'S',       // a step's limit and its words: code of the library runs from here on
  kText = 'T',       // a heading of the report's, as it is
  kNote = 'N',       // a note on the machine, a paragraph for the report to wrap
  kResult = 'R',     // a Finding
  kNotLoaded = 'L',  // the loader's message
  kNoExport = 'E',   // the loader's message
  kVersion = 'V',    // the DLL's version resource, empty when it has none
  kFound = 'F',      // the file that the loader found for a bare name
  kProven = 'P',     // it loaded and answered cleanly (in --check, unloaded too): past the proof
  kAnswer = 'A',     // an answer to one of the user's commands
};

// A record as its line, with the line break that ends it; a line break inside `text` travels
// as a byte that no text keeps.
std::string Line(Kind kind, const std::string& text);

// A line without its line break, as a record; false for a line that is none (what the
// library itself wrote to the channel). A record of an unknown kind keeps its letter.
struct Record {
  char kind = 0;
  std::string text;
};
bool Read(const std::string& line, Record& record);
// Where a record starts in a line, or npos: the child's standard output and error are the
// channel too, so a line that the library began without ending it runs on into a record.
std::size_t Start(const std::string& line);

// A step: the most it may take, and what it is ("its call of wait=5").
std::string StepText(long long limit_ms, const std::string& what);
void ReadStep(const std::string& text, long long& limit_ms, std::string& what);

std::string ResultText(const Finding& finding);
Finding ReadResult(const std::string& text);

// An answer to the user's command at `index`, and how long its call took; `answered` is false
// for a null answer. Its bytes travel in hex, whatever the library returned.
struct Answered {
  std::size_t index = 0;
  bool answered = false;
  std::string answer;
  double took_ms = 0;
};
std::string AnswerText(std::size_t index, const char* answer, double took_ms);
Answered ReadAnswer(const std::string& text);

}  // namespace protocol
}  // namespace qor::host
