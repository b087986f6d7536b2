// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "release.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "digests.h"
#include "release_digest.h"
#include "sha256.h"

namespace qor::host {
namespace {

// A number of the map, in decimal; 0 where there is none.
std::uint64_t Number(std::string_view text) {
  std::uint64_t number = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

std::vector<ReleasePart> ReadParts() {
  std::vector<ReleasePart> parts;
  const std::string_view map = QOR_RELEASE_PARTS;
  for (std::size_t at = 0; at < map.size();) {
    const std::size_t end = map.find('\n', at);
    const std::string_view line = map.substr(at, end - at);
    at = end == std::string_view::npos ? map.size() : end + 1;
    std::vector<std::string_view> fields;
    for (std::size_t from = 0; from <= line.size();) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (fields.size() != 6) continue;
    parts.push_back({std::string(fields[0]), std::string(fields[1]), Number(fields[2]),
                     Number(fields[3]), std::string(fields[4]), fields[5] == "1"});
  }
  return parts;
}

}  // namespace

const std::vector<ReleasePart>& ReleaseParts() {
  static const std::vector<ReleasePart> parts = ReadParts();
  return parts;
}

std::uint64_t ReleaseSize() { return QOR_RELEASE_SIZE; }
std::uint32_t ReleaseChecksum() { return static_cast<std::uint32_t>(QOR_RELEASE_CHECKSUM); }

std::string Named(const ReleasePart& part) {
  std::string text = part.words + " (";
  if (!part.name.empty()) text += part.name + ", ";
  text += "bytes " + std::to_string(part.start) + " to " + std::to_string(part.end - 1) + ")";
  return text;
}

Comparison CompareWithRelease(ReadBytes read, void* handle, std::uint64_t size) {
  Comparison comparison;
  const std::vector<ReleasePart>& parts = ReleaseParts();
  if (parts.empty()) return comparison;
  // A DLL's checksum and certificate entry are read as zeros, as the release's digests took
  // them: they are checked apart, by the rules of signing.
  const PePlaces places = PePlacesOf(read, handle, size);
  std::vector<unsigned char> bytes;
  for (const ReleasePart& part : parts) {
    if (part.end > size || part.end <= part.start) continue;
    bytes.resize(static_cast<std::size_t>(part.end - part.start));
    if (!read(handle, part.start, bytes.size(), bytes.data())) return comparison;
    for (const auto& [place, length] : {std::pair{places.checksum, std::uint64_t{4}},
                                        std::pair{places.entry, std::uint64_t{8}}}) {
      for (std::uint64_t at = place; places.pe && at < place + length; ++at) {
        if (at >= part.start && at < part.end) bytes[static_cast<std::size_t>(at - part.start)] = 0;
      }
    }
    Sha256 digest;
    digest.Add(bytes.data(), bytes.size());
    if (digest.Finish().substr(0, part.digest.size()) != part.digest) {
      comparison.differ.push_back(&part);
      comparison.loaded_differ = comparison.loaded_differ || part.loaded;
    }
  }
  comparison.compared = true;
  return comparison;
}

bool IsCopy(const Comparison& comparison, std::uint64_t size) {
  std::size_t within = 0;
  for (const ReleasePart& part : ReleaseParts()) within += part.end <= size ? 1 : 0;
  if (!comparison.compared || within == 0) return false;
  // A copy cut short holds the release's bytes as far as it goes, its headers at least: any
  // DLL's DOS header is every other's, and another build, unstripped or of other sources,
  // differs in the headers that follow it.
  if (size < ReleaseSize()) {
    const std::vector<ReleasePart>& parts = ReleaseParts();
    const auto first_section = std::find_if(
        parts.begin(), parts.end(), [](const ReleasePart& part) { return !part.name.empty(); });
    const std::uint64_t headers = first_section == parts.end() ? 0 : first_section->start;
    return comparison.differ.empty() && size >= headers;
  }
  return comparison.differ.size() * 2 <= within;
}

std::string Differing(const Comparison& comparison) {
  constexpr std::size_t kNamed = 3;
  const std::vector<const ReleasePart*>& differ = comparison.differ;
  std::string text;
  for (std::size_t i = 0; i < differ.size() && i < kNamed; ++i) {
    if (i > 0) text += i + 1 == differ.size() ? " and " : ", ";
    text += Named(*differ[i]);
  }
  if (differ.size() > kNamed) {
    text += " and " + std::to_string(differ.size() - kNamed) + " more part";
    text += differ.size() - kNamed == 1 ? "" : "s";
  }
  return text;
}

}  // namespace qor::host
