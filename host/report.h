// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check's result, one value, and its two renderers: the text report, which a person
// reads and pastes into a bug report, and the JSON document, which the schema in share/qor
// describes. Neither knows anything that the value does not hold, so each fact that one
// gives, the other gives too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/protocol.h"

namespace qor::host {

// What leads the loader's own words, beside qor-call's.
inline constexpr const char kLoaderSaid[] = "The loader said: ";

// A file renamed over the library's path, or written, while its check ran.
inline constexpr const char kChanged[] = "the file changed while it was checked: check it again";

// A part of the released library in which a file's bytes differ from the release's: its
// words and section's name, and its first and last byte.
struct DifferentPart {
  std::string words;
  std::string name;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// This program, as the report names it.
struct ProgramFacts {
  std::string version;
  std::string archive;
  unsigned bits = 0;
};

// What the report says of the library: each fact, and where it came from.
struct LibraryFacts {
  std::string path;
  std::string sha256;  // in hex, or words that say why there is none
  bool hashed = false;
  // "as-released" or "not-released" when this qor-call knows its release's bytes, and what
  // the verdict rests on: where the file's bytes differ from the release's, or what of a
  // signature that was added was checked.
  std::string release;
  std::string release_note;
  std::vector<DifferentPart> differs;
  bool changed = false;  // the file changed while it was checked: no verdict holds
  bool whole = false;    // its headers told its target: the rest is known too
  std::string target;    // in words
  std::string archive;
  bool windows = false;  // a DLL, and of how many bits
  unsigned bits = 0;
  std::string version;
  std::string version_source;  // "BUILD-INFO", "version-resource", "file-name", or empty
  std::string commit;
  std::string hosts;
};

struct MachineFacts {
  std::string system;
  std::string processor;
  std::string c_library;  // glibc's version on Linux; empty on Windows
};

// Why the library did not get through its checks, when it did not: its kind, the step where
// it happened, the report's words and the loader's own.
struct Failure {
  std::string kind;
  std::string step;
  std::string words;
  std::string loader_message;
};

// A line of the report in its order: a heading, a note on the machine, or a check's finding.
struct Entry {
  enum class Type { kHeading, kNote, kFinding };
  Type type = Type::kFinding;
  std::string text;  // a heading's or a note's
  Finding finding;
};

struct CheckResult {
  std::string path;        // as the user gave it
  bool described = false;  // the file's bytes could be told: `library` holds them
  ProgramFacts program;
  LibraryFacts library;
  MachineFacts machine;
  std::vector<Entry> entries;
  Failure failure;  // none while its kind is empty

  int Held() const { return Count(true); }
  int Failed() const { return Count(false); }

 private:
  int Count(bool ok) const {
    int count = 0;
    for (const Entry& entry : entries) {
      const Finding& finding = entry.finding;
      count += entry.type == Entry::Type::kFinding && finding.run && finding.ok == ok ? 1 : 0;
    }
    return count;
  }
};

// The text report, in the pieces that are printed as they become known: the first line; the
// library (when described) and the machine; each entry; and the summary. A file's own part,
// which call mode prints for a library it found, is the library's first lines.
std::string TextOpening(const std::string& path);
std::string TextOfFile(const ProgramFacts& program, const LibraryFacts& library);
std::string TextOfFacts(const CheckResult& result);
std::string TextOfEntry(const Entry& entry);
std::string TextOfSummary(const CheckResult& result);

// The machine-readable report: one JSON document, with its line break.
std::string JsonOf(const CheckResult& result);

// A report as it is printed while the check goes: each piece once it is known, and the end.
// The check collects one result whichever it prints; the user's options choose one, once.
struct Renderer {
  std::string (*opening)(const std::string& path);
  std::string (*facts)(const CheckResult& result);
  std::string (*entry)(const Entry& entry);
  std::string (*end)(const CheckResult& result);
};
// The text, piece by piece as the check goes, and its summary at the end.
extern const Renderer kTextReport;
// Nothing until the end, then the whole document.
extern const Renderer kJsonReport;

}  // namespace qor::host
