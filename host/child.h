// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child process, the only one where code of the library runs: it loads the file, finds
// QOR_Function, runs the checks or the user's calls on it and unloads it, and tells qor-call
// each finding as a record over the channel (protocol.h). It keeps nothing and prints
// nothing: what the user reads is the parent's, which also gives each step its time limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "library.h"
#include "protocol.h"

namespace qor::host {

// What the child says, each call one record to the parent, as it happens: the child keeps
// nothing of what it found.
namespace to_parent {

void Result(const std::string& id, bool ok, const std::string& what,
            const std::vector<Figure>& figures = {});
// A check that cannot run here, and why.
void NotRun(const std::string& id, const std::string& why);
// A heading of the report's, and a note on the machine, which the report wraps.
void Say(const std::string& heading);
void Note(const std::string& text);
// Code of the library runs from here on, for at most `limit_ms`; false when the parent could
// not be told.
bool Step(const std::string& what, long long limit_ms);

// The loader's message when the library did not load, or has no QOR_Function.
void NotLoaded(const std::string& message);
void NoExport(const std::string& message);
// The file that the loader found for a library named without a folder.
void Found(const std::string& file);
void Version(const std::string& resource);
// The file is sound: sent once it has answered (in call mode, before the user's commands)
// and again once it has unloaded.
void Proven();
// The answer to the user's command number `index`, or null, and how long the call took.
void Answer(std::size_t index, const char* answer, double took_ms);

}  // namespace to_parent

// Loads the library, finds the function, runs `calls` on it with the child's arguments,
// unloads it and says that it is sound; returns the child's exit status.
using ChildCalls = void (*)(Function function, const std::string& path,
                            const std::vector<std::string>& arguments);
int InChild(const std::string& path, const std::vector<std::string>& arguments, ChildCalls calls);

// What a child runs, with the arguments that start it on Windows, where the child is this
// program started anew with `flag path arguments...`: the check, which takes no arguments,
// and call mode, whose arguments are the user's commands.
inline constexpr const char* kCheckInChild = "--check-in-child";
int RunChildCheck(const std::string& path, const std::vector<std::string>& arguments);
inline constexpr const char* kCallInChild = "--call-in-child";
int RunChildCalls(const std::string& path, const std::vector<std::string>& commands);

// The checks that exist on this system only (system_checks_*.cpp): the cancellation of a
// waiting thread on POSIX; returns how many failed.
int SystemChecks(Function function);

}  // namespace qor::host
