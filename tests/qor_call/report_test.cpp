// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check's two reports render one result: each fact that the result holds shows in the
// text and in the JSON document, for a sound library, a file too large to hash, a file that
// changed while it was checked, a library that crashed, and a path that no check could read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kinds.h"
#include "report.h"

namespace {

using qor::host::CheckResult;
using qor::host::Entry;
using qor::host::Finding;

// A fact as each report gives it: words of the text's, and a member of the document's, as
// the document writes it. No words are a fact that the text gives by leaving its section out.
struct Fact {
  std::string text;
  std::string json;
};

struct Case {
  const char* what;
  CheckResult result;
  std::vector<Fact> facts;
};

void PrintTo(const Case& given, std::ostream* out) { *out << given.what; }

Entry Found(const char* id, bool run, bool ok, const char* what) {
  return {Entry::Type::kFinding, "", Finding{id, run, ok, what, {{"took", 5.25, "ms"}}}};
}

const char kHash[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

CheckResult Sound() {
  CheckResult result;
  result.path = "./libqor.so.1";
  result.described = true;
  result.program = {"1.2.3", "linux-x86_64", 64};
  auto& library = result.library;
  library.path = "/opt/lab/libqor.so.1";
  library.sha256 = kHash;
  library.hashed = true;
  library.release = "as-released";
  library.whole = true;
  library.target = "a 64-bit Linux library for x86-64";
  library.archive = "linux-x86_64";
  library.version = "1.2.2";
  library.version_source = "BUILD-INFO";
  library.commit = "4d2c9a1";
  library.hosts = "loads into 64-bit hosts";
  result.machine = {"Debian GNU/Linux 12", "Example Core 9", "2.36"};
  result.entries = {{Entry::Type::kHeading, "Commands", {}},
                    Found("commands.wait_5", true, true, "wait=5 -> Result=5"),
                    {Entry::Type::kNote, "the timer ticks every 15.625 ms here.", {}},
                    Found("threads.cancellation", false, false, "cancellation: cannot run")};
  return result;
}

// The facts that every case's result holds as Sound() gives them.
std::vector<Fact> Common() {
  return {{"qor-call 1.2.3, 64-bit, of the linux-x86_64 archive", R"("version": "1.2.3")"},
          {"of the linux-x86_64 archive", R"("target": "linux-x86_64")"},
          {"64-bit", R"("bits": 64)"},
          {"Debian GNU/Linux 12", R"("system": "Debian GNU/Linux 12")"},
          {"Example Core 9", R"("processor": "Example Core 9")"},
          {"glibc 2.36", R"("glibc": "2.36")"},
          {"  ok      wait=5 -> Result=5\n", R"("title": "wait=5 -> Result=5")"},
          {"  ok      wait=5", R"("outcome": "held")"},
          {"  skip    cancellation: cannot run\n", R"("outcome": "not-run")"}};
}

std::vector<Fact> Plus(std::vector<Fact> facts) {
  std::vector<Fact> all = Common();
  all.insert(all.end(), facts.begin(), facts.end());
  return all;
}

Case SoundCase() {
  return {"a sound library", Sound(),
          Plus({{"/opt/lab/libqor.so.1", R"("path": "/opt/lab/libqor.so.1")"},
                {kHash, std::string(R"("sha256": ")") + kHash + R"(")"},
                {"as released", R"("release": "as-released")"},
                {"a 64-bit Linux library for x86-64", R"("description": "a 64-bit Linux)"},
                {"1.2.2 (BUILD-INFO)", R"("value": "1.2.2")"},
                {"1.2.2 (BUILD-INFO)", R"("source": "BUILD-INFO")"},
                {"4d2c9a1", R"("value": "4d2c9a1")"},
                {"All 1 checks held", R"("held": 1)"},
                {"All 1 checks held", R"("works": true)"}})};
}

Case TooLarge() {
  CheckResult result = Sound();
  result.library.hashed = false;
  result.library.sha256 = "not computed: the file holds 2.0 GiB";
  result.library.release = "not-released";
  return {
      "a file too large to hash", result,
      Plus({{"SHA-256:   not computed: the file holds 2.0 GiB",
             R"("sha256_note": "not computed: the file holds 2.0 GiB")"},
            {"SHA-256:   not computed", R"("sha256": null)"},
            {"not the bytes of qor 1.2.3's released library", R"("release": "not-released")"}})};
}

Case Changed() {
  CheckResult result = Sound();
  result.library.changed = true;
  result.library.release.clear();
  result.entries.push_back(Found("library.unchanged", true, false, qor::host::kChanged));
  return {"a file that changed while it was checked", result,
          Plus({{"release:   not known: the file changed", R"("release": null)"},
                {std::string("  FAILED  ") + qor::host::kChanged,
                 std::string(R"("title": ")") + qor::host::kChanged + R"(")"},
                {"1 of 2 checks FAILED", R"("failed": 1)"},
                {"1 of 2 checks FAILED", R"("works": false)"}})};
}

// A library that failed in the child: the failure's kind and step come from the result's
// failure, which the finding's words do not name, and so do the loader's words.
Case Crashed() {
  CheckResult result = Sound();
  const char words[] = "./libqor.so.1: the words of the report for it";
  result.entries.push_back(Found("library.sound", true, false, words));
  result.failure = {qor::host::kinds::kCrashed, "its step", words, "the loader's own words"};
  return {"a library that crashed", result,
          Plus({{std::string("checks FAILED (crashed, in its step):\n  ") + words,
                 std::string(R"("words": ")") + words},
                {"in its step)", R"("step": "its step")"},
                {"(crashed,", R"("kind": "crashed")"},
                {"  The loader said: the loader's own words\n",
                 R"("loader_message": "the loader's own words")"},
                {"1 of 2 checks FAILED", R"("held": 1)"},
                {"1 of 2 checks FAILED", R"("failed": 1)"}})};
}

// A DLL of another target than the program's, at a long path with spaces, whose failure has
// no step and whose finding is longer than a line.
Case OtherTarget() {
  CheckResult result = Sound();
  auto& library = result.library;
  library.path =
      "C:\\Program Files\\National Instruments\\LabVIEW 2024\\user.lib\\qor for the "
      "test station\\qor.dll";
  library.target = "the 64-bit Windows DLL (x64)";
  library.archive = "windows-x64";
  library.windows = true;
  library.bits = 64;
  library.hosts = "loads only into 64-bit programs";
  const char words[] =
      "loads and has QOR_Function: the words of the report for it, which run on past the end "
      "of one line of the report";
  result.entries.push_back(Found("library.load", true, false, words));
  result.failure = {qor::host::kinds::kWrongSystem, "", words, ""};
  return {"a library of another target", result,
          Plus({{"  path:      " + library.path + "\n",
                 R"("path": "C:\\Program Files\\National Instruments)"},
                {"x64), of the windows-x64 archive\n", R"("archive": "windows-x64")"},
                {"(32-bit LabVIEW): for those, run the windows-x86\n", ""},
                {"FAILED (wrong-system):\n", R"("kind": "wrong-system")"},
                {"\n    the end of one line of the report\n", R"("step": null)"},
                {"", R"("loader_message": null)"}})};
}

Case Unread() {
  CheckResult result = Sound();
  result.described = false;
  result.library = {};
  result.library.path = result.path;
  const char words[] = "./libqor.so.1: the words of the report for it";
  result.entries.push_back(Found("library.load", true, false, words));
  result.failure = {qor::host::kinds::kNotFound, "", words, ""};
  return {"a path that no check could read", result,
          Plus({{"qor-call --check ./libqor.so.1\n", R"("path": "./libqor.so.1")"},
                {"FAILED (not-found):", R"("kind": "not-found")"},
                {"", R"("target": null)"},
                {"", R"("sha256": null)"}})};
}

class ReportTest : public testing::TestWithParam<Case> {};

TEST_P(ReportTest, each_fact_shows_in_the_text_and_in_the_document) {
  const CheckResult& result = GetParam().result;
  // Each renderer as the program runs it, piece by piece.
  const auto render = [&result](const qor::host::Renderer& renderer) {
    std::string out = renderer.opening(result.path) + renderer.facts(result);
    for (const Entry& entry : result.entries) out += renderer.entry(entry);
    return out + renderer.end(result);
  };
  const std::string text = render(qor::host::kTextReport);
  const std::string json = render(qor::host::kJsonReport);
  EXPECT_EQ(json, qor::host::JsonOf(result)) << "the document alone, and whole, at the end";
  for (const Fact& fact : GetParam().facts) {
    if (!fact.text.empty()) {
      EXPECT_NE(text.find(fact.text), std::string::npos) << fact.text << " in:\n" << text;
    }
    EXPECT_NE(json.find(fact.json), std::string::npos) << fact.json << " in:\n" << json;
  }
  // A heading and a note are the text's alone: they are no fact of the library's.
  EXPECT_EQ(json.find("Commands"), std::string::npos);
  EXPECT_EQ(text.find("Library\n") != std::string::npos, result.described) << text;
}

INSTANTIATE_TEST_SUITE_P(Results, ReportTest,
                         testing::Values(SoundCase(), TooLarge(), Changed(), Crashed(),
                                         OtherTarget(), Unread()),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.what;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

}  // namespace
