// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "shared/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace qor::host::protocol {
namespace {

// Before each record, inside one for a line break, and between a result's parts and a
// figure's fields.
constexpr char kRecord = '\x1e';
constexpr char kBreak = '\x1f';
constexpr char kPart = '\x1d';
constexpr char kField = '\x1c';

// A byte as the report shows it: \x1d.
void AppendShown(std::string& out, char c) {
  // Room for the four characters and the closing null.
  char shown[5];
  (void)std::snprintf(shown, sizeof shown, "\\x%02x", static_cast<unsigned char>(c));
  out += shown;
}

// A part of a result, with each byte that frames records or parts shown.
std::string Framed(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == kRecord || c == kBreak || c == kPart || c == kField) {
      AppendShown(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A number in decimal at `at`, which moves past it and the space after it; 0 where there is
// none.
long long Number(const char*& at, const char* end) {
  // Where from_chars fails, on no digits or on a number too large, `number` stays 0 and `at` does
  // not pass the digits.
  long long number = 0;
  const auto parsed = std::from_chars(at, end, number);
  if (parsed.ec == std::errc()) at = parsed.ptr;
  if (at < end && *at == ' ') ++at;
  return number;
}

}  // namespace

// Only the bytes that frame a whole record are shown here. kPart and kField pass through, because
// ResultText has already framed its parts with Framed and its own separators must reach
// ReadResult.
std::string Line(Kind kind, const std::string& text) {
  std::string line{kRecord, static_cast<char>(kind)};
  for (const char c : text) {
    if (c == kRecord || c == kBreak) {
      AppendShown(line, c);
    } else {
      line += c == '\n' ? kBreak : c;
    }
  }
  line += '\n';
  return line;
}

bool Read(const std::string& line, Record& record) {
  if (line.size() < 2 || line[0] != kRecord) return false;
  record.kind = line[1];
  record.text = line.substr(2);
  // Each kBreak here stands for a line break, since Line writes out one that was in the text as
  // shown characters.
  for (char& c : record.text) c = c == kBreak ? '\n' : c;
  return true;
}

std::string StepText(Step step, std::size_t index) {
  return static_cast<char>(step) + std::to_string(index);
}

// The letter must be in kSteps and the rest must be one whole decimal number: "c12" gives kCommand
// and 12, while "c" and "c1x" are refused. After a refusal `step` and `index` may already have
// changed, so use them only on true.
bool ReadStep(const std::string& text, Step& step, std::size_t& index) {
  if (text.size() < 2) return false;
  const auto named = std::find_if(std::begin(kSteps), std::end(kSteps),
                                  [&](Step known) { return static_cast<char>(known) == text[0]; });
  if (named == std::end(kSteps)) return false;
  const char* const end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data() + 1, end, index);
  step = *named;
  return parsed.ec == std::errc() && parsed.ptr == end;
}

// The first character holds both flags: '-' for a check not run, '1' for ok, '0' for failed. `ok`
// is therefore not sent for a check that did not run. The id follows at once, then `what` and one
// part for each figure.
std::string ResultText(const Finding& finding) {
  // Appended rather than added: GCC 12 sees a false overlap in "..." + std::string&&.
  std::string text(1, finding.run ? finding.ok ? '1' : '0' : '-');
  text += Framed(finding.id);
  text += kPart;
  text += Framed(finding.what);
  for (const Figure& figure : finding.figures) {
    // Seventeen significant digits bring a double back exactly through strtod.
    char value[64];
    (void)std::snprintf(value, sizeof value, "%.17g", figure.value);
    text += kPart + Framed(figure.name) + kField + value + kField + Framed(figure.unit);
  }
  return text;
}

Finding ReadResult(const std::string& text) {
  Finding finding;
  // Starting with one part keeps parts[0] valid even for an empty text.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == kPart) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const std::string& head = parts[0];
  // An empty head reads as a check that ran and failed, not as one that was skipped.
  finding.run = head.empty() || head[0] != '-';
  finding.ok = !head.empty() && head[0] == '1';
  finding.id = head.empty() ? head : head.substr(1);
  if (parts.size() > 1) finding.what = parts[1];
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::size_t first = parts[i].find(kField);
    const std::size_t second =
        first == std::string::npos ? first : parts[i].find(kField, first + 1);
    // A part without both separators is no figure and is dropped; the others still count.
    if (second == std::string::npos) continue;
    finding.figures.push_back({parts[i].substr(0, first),
                               std::strtod(parts[i].c_str() + first + 1, nullptr),
                               parts[i].substr(second + 1)});
  }
  return finding;
}

// The time travels as whole nanoseconds, so "ok" at index 2 after 1.5 ms becomes "2 1500000 6f6b".
std::string AnswerText(std::size_t index, const char* answer, double took_ms) {
  std::string text =
      std::to_string(index) + " " + std::to_string(static_cast<long long>(took_ms * 1e6)) + " ";
  // The mark tells a null answer from an empty one, which has nothing after the space.
  if (answer == nullptr) return text + '-';
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t length = 0;
  // An answer of exactly kLongestAnswer bytes reaches its null first and is not marked as cut.
  // Reading stops at the byte after that length, so an unterminated answer is not followed
  // further.
  for (const char* at = answer; *at != '\0'; ++at, ++length) {
    // What a library answers beyond any answer of qor's is cut, and said to be.
    if (length == kLongestAnswer) return text + '+';
    const auto byte = static_cast<unsigned char>(*at);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

Answered ReadAnswer(const std::string& text) {
  Answered answered;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  answered.index = static_cast<std::size_t>(Number(at, end));
  answered.took_ms = static_cast<double>(Number(at, end)) / 1e6;
  // Neither '-' nor '+' is a hex digit, so the loop stops at the mark, which the two lines below
  // then read.
  for (; end - at >= 2 && HexDigit(at[0]) >= 0 && HexDigit(at[1]) >= 0; at += 2) {
    answered.answer += static_cast<char>(HexDigit(at[0]) * 16 + HexDigit(at[1]));
  }
  answered.answered = !(at < end && *at == '-');
  answered.cut = at < end && *at == '+';
  return answered;
}

}  // namespace qor::host::protocol
