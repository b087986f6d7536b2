// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "json.h"
#include "report.h"
#if defined(_WIN32)
#  include "shared/utf16_windows.h"
#endif

namespace qor::host {
namespace {

// The exact path beside its text, when the text had to change to be UTF-8: on Windows as the
// UTF-16 code units that Windows holds, elsewhere as the bytes, each in hex.
void ExactPath(Json& json, const std::string& path) {
  if (IsUtf8(path)) return;
  std::string hex;
  char digits[8];
#if defined(_WIN32)
  for (const wchar_t unit : Widen(path)) {
    (void)std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(unit));
    hex += digits;
  }
  json.Text("path_utf16", hex);
#else
  for (const char byte : path) {
    (void)std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    hex += digits;
  }
  json.Text("path_bytes", hex);
#endif
}

// Text or null, its exact bytes beside it where they are no UTF-8.
void Optional(Json& json, const char* key, const std::string& value) {
  if (value.empty()) {
    json.Null(key);
  } else {
    json.Exact(key, value);
  }
}

void Library(Json& json, const LibraryFacts& library) {
  json.Open("library").Text("path", library.path);
  ExactPath(json, library.path);
  if (library.hashed) {
    json.Text("sha256", library.sha256).Null("sha256_note");
  } else {
    json.Null("sha256");
    Optional(json, "sha256_note", library.sha256);
  }
  Optional(json, "release", library.release);
  Optional(json, "release_note", library.changed ? "" : library.release_note);
  json.OpenList("differs");
  for (const DifferentPart& part : library.differs) {
    json.Open().Text("part", part.words);
    Optional(json, "section", part.name);
    json.Number("first", static_cast<double>(part.first))
        .Number("last", static_cast<double>(part.last))
        .Close();
  }
  json.CloseList();
  if (library.whole) {
    json.Open("target").Text("description", library.target);
    Optional(json, "archive", library.archive);
    json.Close();
  } else {
    json.Null("target");
  }
  json.Open("version");
  Optional(json, "value", library.version);
  Optional(json, "source", library.version_source);
  json.Close().Open("commit");
  Optional(json, "value", library.commit);
  Optional(json, "source", library.commit.empty() ? "" : "BUILD-INFO");
  json.Close().Close();
}

void Checks(Json& json, const std::vector<Entry>& entries) {
  json.OpenList("checks");
  for (const Entry& entry : entries) {
    if (entry.type != Entry::Type::kFinding) continue;
    const Finding& finding = entry.finding;
    json.Open()
        .Text("id", finding.id)
        .Exact("title", finding.what)
        .Text("outcome", !finding.run ? "not-run"
                         : finding.ok ? "held"
                                      : "failed");
    json.OpenList("figures");
    for (const Figure& figure : finding.figures) {
      json.Open()
          .Text("name", figure.name)
          .Number("value", figure.value)
          .Text("unit", figure.unit)
          .Close();
    }
    json.CloseList().Close();
  }
  json.CloseList();
}

}  // namespace

std::string JsonOf(const CheckResult& result) {
  Json json;
  json.Open()
      .Text("schema", QOR_CHECK_SCHEMA_ID)
      .Number("schema_version", QOR_CHECK_SCHEMA_VERSION);
  json.Open("program")
      .Text("name", "qor-call")
      .Text("version", result.program.version)
      .Text("target", result.program.archive)
      .Number("bits", result.program.bits)
      .Close();
  Library(json, result.library);
  json.Open("machine")
      .Exact("system", result.machine.system)
      .Exact("processor", result.machine.processor);
  Optional(json, "glibc", result.machine.c_library);
  json.Close();
  Checks(json, result.entries);
  const Failure& failure = result.failure;
  if (failure.kind.empty()) {
    json.Null("failure");
  } else {
    json.Open("failure").Text("kind", failure.kind);
    Optional(json, "step", failure.step);
    json.Exact("words", failure.words);
    Optional(json, "loader_message", failure.loader_message);
    json.Close();
  }
  json.Open("summary")
      .Number("held", result.Held())
      .Number("failed", result.Failed())
      .Boolean("works", result.Failed() == 0)
      .Close();
  json.Close();
  return json.text() + "\n";
}

namespace {

std::string Nothing(const std::string& /*path*/) { return ""; }
std::string Nothing(const CheckResult& /*result*/) { return ""; }
std::string Nothing(const Entry& /*entry*/) { return ""; }

}  // namespace

const Renderer kJsonReport = {Nothing, Nothing, Nothing, JsonOf};

}  // namespace qor::host
