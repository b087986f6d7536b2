// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call's plain calls: the user's commands, each answer printed as its call ends. They
// run in a child process, after the calls that prove the file there, so that no code of the
// library ever runs in qor-call itself, and a file swapped at its path between two loads
// never reaches it.
#pragma once

#include <string>

namespace qor::host {

// Calls QOR_Function of the library at `path` with each of `commands`; returns the
// program's exit status: 0 when every call answered, and took the wait that it reported.
// Unless the user `named` the library, the file that was loaded is named before the answers.
// Each call may take its own wait and `patience_ms` beyond.
int RunCalls(const std::string& path, const char* const* commands, int count, bool named,
             long long patience_ms);

}  // namespace qor::host
