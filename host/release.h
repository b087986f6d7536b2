// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What this qor-call holds of the library released with it (release_digest.h, which the build
// writes from the release's own bytes): its digest and length, a DLL's checksum, and a map of
// its parts. A file is compared with it part by part, so that a copy is named by the parts
// in which its bytes differ from the release's, before any guess at what a field means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "headers.h"

namespace qor::host {

// A part of the released library: its words ("its dynamic symbol names"), its section's name
// (".dynstr", or empty), the range of its bytes, their digest, and whether a loader reads it.
struct ReleasePart {
  std::string words;
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // one past its last byte
  std::string digest;
  bool loaded = false;
};

const std::vector<ReleasePart>& ReleaseParts();
// The released file's length, and a DLL's checksum as released; 0 where this qor-call does
// not know its release.
std::uint64_t ReleaseSize();
std::uint32_t ReleaseChecksum();

// A part as the words name it: "its dynamic symbol names (.dynstr, bytes 984 to 1232)".
std::string Named(const ReleasePart& part);

// A file against the release, part by part, as far as the file reaches.
struct Comparison {
  bool compared = false;                   // the release's map is known, and the file was read
  std::vector<const ReleasePart*> differ;  // of the parts that lie within the file
  bool loaded_differ = false;              // one of them a part that a loader reads
};
Comparison CompareWithRelease(ReadBytes read, void* handle, std::uint64_t size);

// Whether the file is a copy of the release, as far as it reaches: a shorter one holds the
// release's headers and its bytes in every part that it holds, and one of the release's length
// or longer differs in fewer than half of them. Another build differs in its headers, or in
// most.
bool IsCopy(const Comparison& comparison, std::uint64_t size);

// The parts that differ, in words, the first few by name: "its code (.text, bytes 4288 to
// 6079) and its data (.data, bytes 12288 to 12295)".
std::string Differing(const Comparison& comparison);

}  // namespace qor::host
