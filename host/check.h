// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call --check: the library tried on the machine where it is to run, through the real
// loader, as a host uses it, with a report that a person can read and paste into a bug
// report. Safe on a live system: normal priority, a few megabytes, a few dozen small threads,
// done in seconds; it never exhausts memory.
//
// Until a file has shown that it loads, answers, runs threads and unloads cleanly, none of
// its code runs in this process: every step that touches it (the load, the lookup, the
// calls, the threads, the cancellation, the unload) runs in one child process, which a crash
// or a hang ends alone, and each step has a time limit. The parent reads only the headers,
// with a reader of its own, and has no thread of its own while the child starts: on POSIX the
// child is the parent forked, which is sound only then.
#pragma once

#include <string>

#include "report.h"

namespace qor::host {

// Prints the report with `renderer` and returns the program's exit status: 0 only if every
// check held. Each step may take `patience_ms` beyond its own waits.
int RunCheck(const std::string& path, const Renderer& renderer, long long patience_ms);

// Prints the report's Library section for the file at `path` as far as its bytes tell it: its
// path, SHA-256 and release verdict. For call mode, which names the library that the user
// did not.
void DescribeFound(const std::string& path);

}  // namespace qor::host
