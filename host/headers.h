// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What a library file is, read from its own headers before any loader sees it: which system,
// processor and calling convention it was built for, and whether those headers point only at
// bytes that the file has. A loader maps what the headers name, so a file cut short (an
// interrupted copy) can kill the process that loads it; such a file is never handed over.
// Both ELF and PE files are read on every system, since the commonest mistake is the other
// system's or the other width's file. Nothing here opens, runs or maps a file: the bytes come
// through a function, so the same reader takes a file or a fuzzer's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::host {

struct Target {
  enum class System { kUnknown, kLinux, kWindows };
  System system = System::kUnknown;
  unsigned machine = 0;  // ELF e_machine or PE Machine
  unsigned bits = 0;     // 32 or 64
  bool arm_hard_float = false;

  bool operator==(const Target&) const = default;
};

// A function that a DLL imports by name, and the DLL that it names; or a symbol that an ELF
// library needs in a version (GLIBC_2.17) of the library that it names (libc.so.6).
struct Import {
  std::string library;
  std::string function;
  std::string version;
  unsigned ordinal = 0;  // a DLL's import by ordinal, which has no function name
};

struct Inspection {
  enum class Verdict {
    kLoadable,  // headers are whole; hand it to the loader
    kSearched,  // a bare name, which the loader looks up in its own folders
    kMissing,
    kUnreadable,
    kFolder,
    kNotAFile,     // a FIFO, a device or a socket: never opened, since reading one may block
    kNotALibrary,  // not ELF or PE at all; the loader still gets it, to say so in its words
    kDamaged,      // never handed to the loader
    kLacking,      // it needs what this system lacks; never handed to the loader
  };
  Verdict verdict = Verdict::kMissing;
  std::string problem;    // plain words, unless loadable or searched
  const char* kind = "";  // the problem's kind (kinds.h), set where it was found
  // What the headers say is wrong, without the words around it ("its class byte (byte 4)
  // says 64-bit, ..."), for a report that names the damage another way first.
  std::string detail;
  // The problem lies only in what no loader reads (the section headers, the symbol table, a
  // signature): the loader may still be given the file.
  bool unread = false;
  // A copy whose bytes differ from the release's, in words, which a loader may still take:
  // whatever comes of the load, the file is damaged.
  std::string damage;
  Target target;  // when the headers tell it
  long long size = -1;
  std::vector<Import> imports;  // a loadable file's, as far as they could be read
  // The processor that an ELF library's relocations are for, when their kinds tell exactly
  // one of the processors of its width; 0 when they do not. A machine field that disagrees
  // with it was damaged.
  unsigned relocated_for = 0;
};

// An import as the words name it: its function, or "ordinal N".
std::string NameOf(const Import& import);

// Copies `size` bytes from `offset` of the file into `out`; false when it cannot.
using ReadBytes = bool (*)(void* file, std::uint64_t offset, std::size_t size, unsigned char* out);

// The verdict on a file of `size` bytes, read through `read` with `handle`.
Inspection InspectHeaders(ReadBytes read, void* handle, std::uint64_t size);

// The names of the versions that an ELF library defines (GLIBC_2.17, ...), as far as its
// tables could be read: empty for any other file.
std::vector<std::string> DefinedVersions(ReadBytes read, void* handle, std::uint64_t size);

}  // namespace qor::host
