// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What a library file is and whether it would load here, in plain words: the target that its
// headers name, the archive that fits this program instead, and the loader's own message
// made plain.
#pragma once

#include <string>

#include "headers.h"

namespace qor::host {

// The target of this very program: a library must match it to load here.
Target ThisProgram();

// The name of the release archive built for `target` (linux-armhf, windows-x64), or empty
// when there is none.
std::string ArchiveOf(const Target& target);
// The release archive's file name for `target`, or empty when there is none.
std::string ArchiveFileOf(const Target& target);
// In plain words: "the Linux library for 64-bit ARM (aarch64)".
std::string Describe(const Target& target);
// Which programs a library of `target` loads into: "64-bit programs: 64-bit LabVIEW".
std::string HostsOf(const Target& target);

// The file at `path` and its headers; a bare name, which the loader looks up, is not read.
Inspection Inspect(const std::string& path);
// Whether a path names a folder (or on Windows a drive), rather than being a bare name that
// the loader looks up in its own folders.
bool HasDirectory(const std::string& path);

// Plain words for a library that is not this program's target; empty when it is.
std::string Mismatch(const Target& library);

// Why `path` did not load, in plain words with the archive that fits; the loader's own message
// is the caller's to show beside them. `loader_message` is empty when the loader was not
// asked. `kind` gets the reason's kind, which a machine reads and which stays from release to
// release: "wrong-bitness", "cut-short", "glibc-too-old", "missing-dependency" and so on.
std::string ExplainLoadFailure(const std::string& path, const Inspection& inspection,
                               const std::string& loader_message, std::string* kind = nullptr);

// Why a library that loaded lacks the export; `kind` gets "no-export" or "damaged".
std::string ExplainMissingExport(const std::string& path, const Inspection& inspection,
                                 std::string* kind = nullptr);

}  // namespace qor::host
