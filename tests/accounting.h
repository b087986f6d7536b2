// Whether a process holds more after repeated rounds of something than after the first: the
// first round pays for whatever the process sets up on first use, and any later growth is a
// leak. Shared by the plain programs that load, call, cancel and end threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report.h"
#include "resources.h"

namespace qor::test {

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

// One check per resource (the heap, the first, only when `count_heap`) over the rounds.
inline void CheckNothingGrew(const std::string& what, const std::vector<std::size_t>& held,
                             bool count_heap = true) {
  const std::vector<Resource>& resources = Resources();
  for (std::size_t kind = count_heap ? 0 : 1; kind < resources.size(); ++kind) {
    const std::size_t margin = kind == 0 ? kHeapMargin : kCountMargin;
    bool flat = true;
    std::string line = what + ": " + resources[kind].name + " after each round:";
    for (std::size_t at = kind; at < held.size(); at += resources.size()) {
      flat = flat && held[at] <= held[kind] + margin;
      // Appended in two steps: GCC 12 warns falsely (-Wrestrict) about " " + a temporary string.
      line += ' ';
      line += std::to_string(held[at]);
    }
    Check(flat, line);
  }
}

}  // namespace qor::test
