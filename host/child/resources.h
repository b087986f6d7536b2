// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What the host process holds of the resources that a library's load or call could leave
// behind, each read as one figure that grows only while that resource is left taken, and
// whether repeated rounds of something left more of any behind than the first. Shared by
// qor-call's check and the plain test programs. One definition per operating system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qor::host {

struct Resource {
  const char* name;
  const char* id;    // for good, in the machine-readable report: "heap", "handles"
  const char* unit;  // of its figure: "bytes", or "index" for the next one handed out
  std::size_t (*held)();
};

// Every kind that this system hands out to a library: the C runtime's heap (bytes in use),
// always first, and the lowest free handle, file descriptor or thread-local slot (each handed
// out lowest free first, so its next value rises only while one is kept).
const std::vector<Resource>& Resources();

// The process itself (Wine's services, the C runtime) may take the odd block, handle or slot
// at any time, once. A leak of even the smallest block (16 bytes) or of one handle or slot a
// cycle grows past these margins many times over in a few rounds.
inline constexpr std::size_t kHeapMargin = 1024;
inline constexpr std::size_t kCountMargin = 16;

// What the process holds after each round, one figure per resource. Reserve room for all
// rounds up front: the figures themselves must not move the heap.
inline void RecordRound(std::vector<std::size_t>& held) {
  for (const Resource& resource : Resources()) held.push_back(resource.held());
}

struct Growth {
  bool flat;
  std::string figures;  // "next thread key after each round: 2 2 2"
  const Resource* resource;
  std::vector<std::size_t> rounds;  // its figure after each round
};

// One verdict per resource (the heap, the first, only when `count_heap`) over the rounds:
// the first round pays for whatever the process sets up on first use, and any later growth
// is a leak.
inline std::vector<Growth> CompareRounds(const std::vector<std::size_t>& held,
                                         bool count_heap = true) {
  const std::vector<Resource>& resources = Resources();
  std::vector<Growth> verdicts;
  for (std::size_t kind = count_heap ? 0 : 1; kind < resources.size(); ++kind) {
    const std::size_t margin = kind == 0 ? kHeapMargin : kCountMargin;
    Growth growth{
        true, std::string(resources[kind].name) + " after each round:", &resources[kind], {}};
    for (std::size_t at = kind; at < held.size(); at += resources.size()) {
      growth.flat = growth.flat && held[at] <= held[kind] + margin;
      growth.rounds.push_back(held[at]);
      // Appended in two steps: GCC 12 warns falsely (-Wrestrict) about " " + a temporary string.
      growth.figures += ' ';
      growth.figures += std::to_string(held[at]);
    }
    verdicts.push_back(growth);
  }
  return verdicts;
}

}  // namespace qor::host
