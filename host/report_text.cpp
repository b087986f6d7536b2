// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "output.h"
#include "report.h"

namespace qor::host {
namespace {

std::string Fact(const char* label, const std::string& value) {
  char lead[32];
  (void)std::snprintf(lead, sizeof lead, "  %-10s ", label);
  // A path stays whole, to be copied as it is, spaces and all.
  if (std::string(label) != "path:") return Wrapped(lead, value, 13);
  std::string line = lead;
  line += value;
  line += '\n';
  return line;
}

// `text` as a paragraph of short lines, each indented by `indent` spaces.
std::string Paragraph(const std::string& text, std::size_t indent) {
  return Wrapped(std::string(indent, ' '), text, indent);
}

// Whether the file is byte for byte the library that was released with this qor-call, and
// what that rests on; empty where it cannot be told.
std::string ReleaseWords(const ProgramFacts& program, const LibraryFacts& library) {
  std::string words;
  if (library.changed) {
    words = "not known: ";
    words += kChanged;
  } else if (library.release == "as-released") {
    words = "the library of qor " + program.version + " for " + program.archive;
    words += ", as released";
  } else if (!library.release.empty()) {
    words = "not the bytes of qor " + program.version + "'s released library for ";
    words += program.archive;
  } else {
    return "";
  }
  if (!library.changed && !library.release_note.empty()) {
    words += library.release == "as-released" ? ", " : ": ";
    words += library.release_note;
  }
  return words;
}

std::string Library(const ProgramFacts& program, const LibraryFacts& library) {
  std::string text = "Library\n" + Fact("path:", library.path) + Fact("SHA-256:", library.sha256);
  if (!library.whole) return text;
  std::string target = library.target;
  if (!library.archive.empty()) target += ", of the " + library.archive + " archive";
  text += Fact("target:", target);
  if (library.version_source == "BUILD-INFO") {
    if (!library.version.empty()) text += Fact("version:", library.version + " (BUILD-INFO)");
    if (!library.commit.empty()) text += Fact("commit:", library.commit);
  } else {
    text += Fact("version:", library.version_source == "version-resource"
                                 ? library.version + " (the DLL's version resource)"
                             : library.version_source == "file-name"
                                 ? library.version + " (from the file's name)"
                                 : "unknown");
    text += Fact("commit:",
                 "unknown: no BUILD-INFO beside the library (a lone copy); its archive has one");
  }
  text += Fact("hosts:", library.hosts);
  if (library.windows) {
    // A DLL is tried in a process of this program's bits, and only those.
    const bool wide = library.bits == 64;
    std::string advice = "This check ran in a " + std::to_string(program.bits);
    advice += "-bit program, so it says nothing of ";
    advice += wide ? "32-bit programs (32-bit LabVIEW)" : "64-bit programs (64-bit LabVIEW)";
    advice += ": for those, run the ";
    advice += wide ? "windows-x86" : "windows-x64";
    advice += " archive's qor-call on its own DLL.";
    text += Paragraph(advice, 13);
  }
  return text;
}

std::string Machine(const ProgramFacts& program, const MachineFacts& machine) {
  std::string text = "Machine\n";
  text += Fact("system:", machine.system);
  text += Fact("processor:", machine.processor);
  std::string words = "qor-call " + program.version + ", " + std::to_string(program.bits);
  words += "-bit, of the " + program.archive + " archive";
  text += Fact("program:", words);
  if (!machine.c_library.empty()) text += Fact("C library:", "glibc " + machine.c_library);
  return text;
}

}  // namespace

std::string TextOpening(const std::string& path) { return "qor-call --check " + path + "\n"; }

// What the bytes of the file tell: its path, its hash (or why there is none, as the document
// gives it), and the release's verdict, whether or not the headers told the rest. The check
// gives the verdict at its end instead, once it knows that the file stayed the same.
std::string TextOfFile(const ProgramFacts& program, const LibraryFacts& library) {
  const std::string release = ReleaseWords(program, library);
  return "Library\n" + Fact("path:", library.path) + Fact("SHA-256:", library.sha256) +
         (release.empty() ? "" : Fact("release:", release));
}

std::string TextOfFacts(const CheckResult& result) {
  std::string text = result.described ? Library(result.program, result.library) : "";
  text += Machine(result.program, result.machine);
  text += "Loading\n";
  return text;
}

std::string TextOfEntry(const Entry& entry) {
  switch (entry.type) {
    case Entry::Type::kHeading:
      return entry.text + "\n";
    case Entry::Type::kNote:
      return Paragraph(entry.text, 2);
    case Entry::Type::kFinding:
      break;
  }
  const Finding& finding = entry.finding;
  const char* const lead = !finding.run ? "  skip    " : finding.ok ? "  ok      " : "  FAILED  ";
  return Wrapped(lead, finding.what, 10);
}

std::string TextOfSummary(const CheckResult& result) {
  const std::string release = ReleaseWords(result.program, result.library);
  // The verdict on the release comes last, once the file's identity is settled.
  std::string text = release.empty() ? "" : "Library, once checked\n" + Fact("release:", release);
  char line[96];
  if (result.Failed() == 0) {
    (void)std::snprintf(line, sizeof line, "All %d checks held: the library works here.\n",
                        result.Held());
    return text + line;
  }
  (void)std::snprintf(line, sizeof line, "%d of %d checks FAILED", result.Failed(),
                      result.Held() + result.Failed());
  std::string summary = line;
  // Why the library did not get through: its kind, as the document names it, and its step.
  const Failure& failure = result.failure;
  if (!failure.kind.empty()) {
    summary += " (" + failure.kind + (failure.step.empty() ? "" : ", in " + failure.step) + ")";
  }
  text += Wrapped("", summary + ":", 2);
  for (const Entry& entry : result.entries) {
    if (entry.type == Entry::Type::kFinding && entry.finding.run && !entry.finding.ok) {
      text += Wrapped("  ", entry.finding.what, 4);
    }
  }
  if (!failure.loader_message.empty()) {
    text += Wrapped(std::string("  ") + kLoaderSaid, failure.loader_message, 4);
  }
  return text;
}

const Renderer kTextReport = {TextOpening, TextOfFacts, TextOfEntry, TextOfSummary};

}  // namespace qor::host
