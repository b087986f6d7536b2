// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The identifiers of the checks, kept from release to release, for both of qor-call's
// processes: the child names each finding by one, and the parent takes a finding only in the
// step that makes it. A machine reads them as each check's id in the report, a new check adds
// one here, and one that goes is named in the CHANGELOG. The report's schema takes its
// families from this table, and the suite holds the schema and every report it makes to it.
#pragma once

#include <string>

#include "command/rules.h"

namespace qor::host::check_ids {

inline constexpr const char kLibraryLoad[] = "library.load";
inline constexpr const char kLibrarySound[] = "library.sound";
inline constexpr const char kLibraryUnchanged[] = "library.unchanged";
inline constexpr const char kLibraryIntact[] = "library.intact";
inline constexpr const char kRandomSeededDraw[] = "random.seeded_draw";
inline constexpr const char kRandomDrawsOnce[] = "random.draws_once";
inline constexpr const char kThreadsTogether[] = "threads.together";
inline constexpr const char kThreadsCancellation[] = "threads.cancellation";
inline constexpr const char kCyclesLoadUnload[] = "cycles.load_unload";

// The families whose identifiers end in what they check: a command of the rules' table (its
// text as the table gives it), a wait in milliseconds, a resource that the cycles count.
inline constexpr const char kCommandsFamily[] = "commands.";
inline constexpr const char kTimingFamily[] = "timing.wait_";
inline constexpr const char kCyclesFamily[] = "cycles.";

// A case's identifier: its command as the table writes it, without the quotes.
inline std::string CommandId(const CommandRule& rule) {
  std::string source = rule.source;
  if (source.size() > 2 && source.front() == '"' && source.back() == '"' &&
      source.find('"', 1) == source.size() - 1) {
    source = source.substr(1, source.size() - 2);
  }
  return kCommandsFamily + source;
}

inline std::string TimingId(int wait) { return kTimingFamily + std::to_string(wait); }

}  // namespace qor::host::check_ids
