// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What a library file is, read from its own headers before any loader sees it: which system,
// processor and calling convention it was built for, and whether those headers point only at
// bytes that the file has. A loader maps what the headers name, so a file cut short (an
// interrupted copy) can kill the process that loads it; such a file is never handed over.
// Both ELF and PE files are read on every system, since the commonest mistake is the other
// system's or the other width's file. Nothing here runs or maps the file.
#pragma once

#include <cstdint>
#include <string>

namespace qor::host {

struct Target {
  enum class System { kUnknown, kLinux, kWindows };
  System system = System::kUnknown;
  unsigned machine = 0;  // ELF e_machine or PE Machine
  unsigned bits = 0;     // 32 or 64
  bool arm_hard_float = false;

  bool operator==(const Target&) const = default;
};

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

struct Inspection {
  enum class Verdict {
    kLoadable,  // headers are whole; hand it to the loader
    kSearched,  // a bare name, which the loader looks up in its own folders
    kMissing,
    kUnreadable,
    kFolder,
    kNotALibrary,  // not ELF or PE at all; the loader still gets it, to say so in its words
    kDamaged,      // never handed to the loader
  };
  Verdict verdict = Verdict::kMissing;
  std::string problem;  // plain words, unless loadable or searched
  Target target;        // when the headers tell it
  long long size = -1;
};

Inspection Inspect(const std::string& path);

// Plain words for a library that is not this program's target; empty when it is.
std::string Mismatch(const Target& library);

// Why `path` did not load, in plain words with the archive that fits, and the loader's own
// message beside them. `loader_message` is empty when the loader was not asked.
std::string ExplainLoadFailure(const std::string& path, const Inspection& inspection,
                               const std::string& loader_message);

// Why a library that loaded lacks the export.
std::string ExplainMissingExport(const std::string& path, const std::string& loader_message);

}  // namespace qor::host
