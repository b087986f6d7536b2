// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call --check: the library tried on the machine where it is to run, through the real
// loader, as a host uses it, with a report that a person can read and paste into a bug
// report. Safe on a live system: normal priority, a few megabytes, a few dozen small threads,
// done in seconds; it neither exhausts memory nor forks.
#pragma once

#include <string>

#include "library.h"

namespace qor::host {

struct Opened {
  Library library = nullptr;
  Function function = nullptr;  // null unless the library loaded and has the export
};

// Loads `path` once its headers show it whole, and resolves QOR_Function. When either step
// fails, `why` says so in plain words, with the archive that fits and the loader's message.
// The `first` load of a file goes through a child process first, where the system allows.
Opened OpenChecked(const std::string& path, std::string& why, bool first = true);

// Prints the report and returns the program's exit status: 0 only if every check held.
int RunCheck(const std::string& path);

}  // namespace qor::host
