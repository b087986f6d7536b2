// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "headers.h"

#include <algorithm>
#include <cstring>

#include "kinds.h"

namespace qor::host {
namespace {

constexpr unsigned kElfX86 = 3;
constexpr unsigned kElfArm = 40;
constexpr unsigned kElfX86_64 = 62;
constexpr unsigned kElfAarch64 = 183;
constexpr std::uint32_t kArmHardFloat = 0x400;

// Little-endian fields of a file, each read only where the file has its bytes; a field that
// cannot be read leaves `ok` false, and a read that the system failed, `failed` true.
struct File {
  ReadBytes read;
  void* handle;
  std::uint64_t size;
  bool ok = true;
  bool failed = false;

  bool Bytes(std::uint64_t offset, std::size_t length, unsigned char* out) {
    if (offset > size || length > size - offset) return false;
    failed = failed || !read(handle, offset, length, out);
    return !failed;
  }
  std::uint64_t Word(std::uint64_t offset, std::size_t length) {
    unsigned char bytes[8] = {};
    if (!Bytes(offset, length, bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  }
};

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A range that whole headers name runs past the file's end: what an interrupted copy leaves.
Inspection CutShort(Inspection inspection, const std::string& what) {
  inspection.verdict = Inspection::Verdict::kDamaged;
  inspection.kind = kinds::kCutShort;
  inspection.detail = what;
  inspection.problem = "the file is cut short or damaged: " + what + ", but the file has only " +
                       Count(static_cast<std::uint64_t>(inspection.size), "byte", "bytes") +
                       ". A copy that did not finish leaves such a file; copy it again";
  return inspection;
}

// Headers that no length of file would make right.
Inspection Damaged(Inspection inspection, const std::string& what) {
  inspection.verdict = Inspection::Verdict::kDamaged;
  inspection.kind = kinds::kDamaged;
  inspection.detail = what;
  inspection.problem = "the file is damaged: " + what +
                       "; no loader takes such a file, so take the library from its archive again";
  return inspection;
}

// A verdict on a part that no loader reads: the section headers, a DLL's symbol table, a
// signature. The loader may still be given the file.
Inspection Unread(Inspection verdict) {
  verdict.unread = true;
  return verdict;
}

bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// The verdict on `length` bytes from `offset`, which `what` names ("its section headers
// run"), when they do not lie within the file: the byte past their end, or, when offset and
// length add up to more than a file could have, that.
// When `whole` says that the file holds all that its headers place last, the range is a
// damaged entry of a table, never a cut.
Inspection Past(const Inspection& inspection, const std::string& what, std::uint64_t offset,
                std::uint64_t length, const char* whole = nullptr) {
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, length, &end)) {
    return Damaged(inspection, what + " from byte " + std::to_string(offset) + " for " +
                                   Count(length, "byte", "bytes") +
                                   ", past the largest offset that 64 bits hold");
  }
  if (whole != nullptr) {
    return Damaged(inspection,
                   what + " to byte " + std::to_string(end) + ", past the file's " +
                       Count(static_cast<std::uint64_t>(inspection.size), "byte", "bytes") +
                       ", though the file holds " + whole +
                       ": the table that names that range is damaged");
  }
  return CutShort(inspection, what + " to byte " + std::to_string(end));
}

// A table of `count` entries of `entry` bytes at `offset`: whether it lies within the file,
// and when it does not, the verdict in `verdict`.
bool TableWithin(const Inspection& inspection, const std::string& what, std::uint64_t offset,
                 std::uint64_t count, std::uint64_t entry, Inspection& verdict) {
  std::uint64_t length = 0;
  if (__builtin_mul_overflow(count, entry, &length)) {
    verdict = Damaged(inspection, what + " for " + Count(count, "entry", "entries") + " of " +
                                      Count(entry, "byte", "bytes") + ", more than 64 bits hold");
    return false;
  }
  if (Within(offset, length, static_cast<std::uint64_t>(inspection.size))) return true;
  verdict = Past(inspection, what, offset, length);
  return false;
}

// A NUL-terminated name of at most 255 bytes at `offset`, or empty.
std::string NameAt(File& file, std::uint64_t offset) {
  std::string name;
  unsigned char c = 0;
  while (name.size() < 255 && offset != 0 && file.Bytes(offset + name.size(), 1, &c) && c != 0) {
    name += static_cast<char>(c);
  }
  return c == 0 ? name : "";
}

// The symbols that an ELF library needs in a version of another library, from its section
// headers' symbol, version and needed-version tables; a table that cannot be read ends the
// list there, and the loader says the rest. Bounded, as a damaged table may claim any size.
std::vector<Import> ElfImports(File& file, std::uint64_t shoff, std::uint64_t count,
                               std::uint64_t entry, bool wide) {
  struct Section {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t link = 0;
  };
  const auto section = [&](std::uint64_t i) {
    const std::uint64_t at = shoff + i * entry;
    return Section{file.Word(at + (wide ? 24 : 16), wide ? 8 : 4),
                   file.Word(at + (wide ? 32 : 20), wide ? 8 : 4),
                   file.Word(at + (wide ? 40 : 24), 4)};
  };
  Section symbols;
  Section versions;
  Section needed;
  for (std::uint64_t i = 0; i < count && i < 4096; ++i) {
    const std::uint64_t type = file.Word(shoff + i * entry + 4, 4);
    if (type == 11) symbols = section(i);           // SHT_DYNSYM
    if (type == 0x6fffffff) versions = section(i);  // SHT_GNU_versym
    if (type == 0x6ffffffe) needed = section(i);    // SHT_GNU_verneed
  }
  std::vector<Import> imports;
  if (!file.ok || symbols.size == 0 || versions.size == 0 || needed.size == 0 ||
      symbols.link >= count) {
    file.ok = true;
    return imports;
  }
  const std::uint64_t strings = section(symbols.link).offset;
  // Each needed version by its index: the library that it is of, and its name.
  struct Version {
    std::uint64_t index;
    std::string library;
    std::string name;
  };
  std::vector<Version> known;
  std::uint64_t at = needed.offset;
  for (int files = 0; files < 64 && file.ok; ++files) {
    const std::uint64_t entries = file.Word(at + 2, 2);
    const std::string library = NameAt(file, strings + file.Word(at + 4, 4));
    std::uint64_t aux = at + file.Word(at + 8, 4);
    for (std::uint64_t i = 0; i < entries && i < 64 && file.ok; ++i) {
      known.push_back(
          {file.Word(aux + 6, 2) & 0x7fff, library, NameAt(file, strings + file.Word(aux + 8, 4))});
      const std::uint64_t next = file.Word(aux + 12, 4);
      if (next == 0) break;
      aux += next;
    }
    const std::uint64_t next = file.Word(at + 12, 4);
    if (next == 0) break;
    at += next;
  }
  const std::uint64_t symbol_size = wide ? 24 : 16;
  for (std::uint64_t i = 1; i < symbols.size / symbol_size && i < 4096 && file.ok; ++i) {
    const std::uint64_t symbol = symbols.offset + i * symbol_size;
    if (file.Word(symbol + (wide ? 6 : 14), 2) != 0) continue;  // defined here
    const std::uint64_t index = file.Word(versions.offset + i * 2, 2) & 0x7fff;
    for (const Version& version : known) {
      if (version.index != index || index < 2) continue;
      const std::string name = NameAt(file, strings + file.Word(symbol, 4));
      if (!name.empty()) imports.push_back({version.library, name, version.name});
    }
  }
  file.ok = true;
  return imports;
}

// The width of a processor that qor is built for, by its ELF machine; 0 for any other.
unsigned ElfWidth(std::uint64_t machine) {
  switch (machine) {
    case kElfX86:
    case kElfArm:
      return 32;
    case kElfX86_64:
    case kElfAarch64:
      return 64;
    default:
      return 0;
  }
}

// Whether the ELF header, read in the layout of one width, names program headers of that
// width's size: a header of that width that is whole but for its first bytes does.
bool LaidOut(File& file, bool wide) {
  const bool laid = file.Word(wide ? 54 : 42, 2) == (wide ? 56U : 32U) &&
                    file.Word(wide ? 56 : 44, 2) != 0 && file.ok;
  file.ok = true;
  return laid;
}

// The processor of the library's width whose kinds of dynamic relocation take in every kind
// that its relocation tables use, when exactly one does; 0 otherwise. Each processor numbers
// its relocations its own way, so they tell the machine that the code was built for even
// where the header's machine field was damaged. Bounded, as a damaged table may claim any
// size.
unsigned RelocatedFor(File& file, std::uint64_t shoff, std::uint64_t count, std::uint64_t entry,
                      bool wide) {
  struct Processor {
    unsigned machine;
    std::vector<unsigned> kinds;
    bool fits = true;
  };
  std::vector<Processor> candidates =
      wide
          ? std::vector<Processor>{{kElfX86_64, {0, 1, 5, 6, 7, 8, 16, 17, 18, 36, 37}},
                                   {kElfAarch64,
                                    {0, 257, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032}}}
          : std::vector<Processor>{{kElfX86, {0, 1, 2, 5, 6, 7, 8, 14, 35, 36, 37, 41, 42}},
                                   {kElfArm, {0, 2, 3, 13, 17, 18, 19, 20, 21, 22, 23, 160}}};
  std::uint64_t seen = 0;
  for (std::uint64_t i = 0; i < count && i < 4096 && file.ok; ++i) {
    const std::uint64_t at = shoff + i * entry;
    const std::uint64_t type = file.Word(at + 4, 4);
    if (type != 4 && type != 9) continue;  // SHT_RELA, SHT_REL
    const std::uint64_t offset = file.Word(at + (wide ? 24 : 16), wide ? 8 : 4);
    const std::uint64_t size = file.Word(at + (wide ? 32 : 20), wide ? 8 : 4);
    const std::uint64_t length = std::uint64_t{type == 4 ? 3U : 2U} * (wide ? 8U : 4U);
    for (std::uint64_t r = 0; r < size / length && seen < 4096 && file.ok; ++r, ++seen) {
      const std::uint64_t info = file.Word(offset + r * length + (wide ? 8 : 4), wide ? 8 : 4);
      const std::uint64_t kind = wide ? info & 0xffffffff : info & 0xff;
      for (Processor& candidate : candidates) {
        candidate.fits = candidate.fits && std::find(candidate.kinds.begin(), candidate.kinds.end(),
                                                     kind) != candidate.kinds.end();
      }
    }
  }
  const bool read = file.ok;
  file.ok = true;
  if (!read || seen == 0 || candidates[0].fits == candidates[1].fits) return 0;
  return candidates[0].fits ? candidates[0].machine : candidates[1].machine;
}

std::string ClassWords(unsigned char value) {
  return value == 1 ? "32-bit" : value == 2 ? "64-bit" : "no width (" + std::to_string(value) + ")";
}

Inspection InspectElf(File& file, Inspection inspection) {
  unsigned char ident[16] = {};
  if (file.size < 52 || !file.Bytes(0, sizeof ident, ident)) {
    return CutShort(inspection, "its ELF header needs at least 52 bytes");
  }
  // A header whose machine and layout are those of one width and byte order, but for the
  // byte that names the width or the order, is a damaged copy of such a library.
  if (const unsigned width = ElfWidth(file.Word(18, 2)); width != 0 && LaidOut(file, width == 64)) {
    if (ident[4] != width / 32) {
      return Damaged(inspection, "its class byte (byte 4) says " + ClassWords(ident[4]) +
                                     ", but its machine field and the rest of its header are a " +
                                     std::to_string(width) + "-bit library's");
    }
    if (ident[5] != 1) {
      return Damaged(inspection, std::string("its data byte (byte 5) says ") +
                                     (ident[5] == 2 ? "big-endian" : "no byte order") +
                                     ", but the rest of its header is a little-endian library's");
    }
  }
  const bool wide = ident[4] == 2;
  if ((ident[4] != 1 && ident[4] != 2) || ident[5] != 1) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.kind = kinds::kNotALibrary;
    inspection.problem =
        "an ELF file of a kind that no qor archive holds (not a little-endian "
        "32- or 64-bit file)";
    inspection.detail = "it reads as " + inspection.problem;
    return inspection;
  }
  if (wide && file.size < 64) return CutShort(inspection, "its ELF header needs 64 bytes");
  const auto type = static_cast<unsigned>(file.Word(16, 2));
  inspection.target.system = Target::System::kLinux;
  inspection.target.machine = static_cast<unsigned>(file.Word(18, 2));
  inspection.target.bits = wide ? 64 : 32;
  const auto flags = static_cast<std::uint32_t>(file.Word(wide ? 48 : 36, 4));
  inspection.target.arm_hard_float =
      inspection.target.machine == kElfArm && (flags & kArmHardFloat) != 0;
  const std::uint64_t phoff = file.Word(wide ? 32 : 28, wide ? 8 : 4);
  const std::uint64_t shoff = file.Word(wide ? 40 : 32, wide ? 8 : 4);
  const std::uint64_t phentsize = file.Word(wide ? 54 : 42, 2);
  const std::uint64_t phnum = file.Word(wide ? 56 : 44, 2);
  const std::uint64_t shentsize = file.Word(wide ? 58 : 46, 2);
  const std::uint64_t shnum = file.Word(wide ? 60 : 48, 2);
  if (type == 1 || type == 2 || type == 4) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.kind = kinds::kNotALibrary;
    inspection.problem = type == 1   ? "an object file (.o), not a shared library"
                         : type == 2 ? "a program, not a shared library"
                                     : "a core dump, not a shared library";
    inspection.detail = "it reads as " + inspection.problem;
    return inspection;
  }
  const std::uint64_t program_entry = wide ? 56 : 32;
  // The section headers come last in the file: one that holds them whole is as long as its
  // headers place it.
  std::uint64_t table_length = 0;
  const bool sections_whole = shoff != 0 && shnum != 0 &&
                              !__builtin_mul_overflow(shnum, shentsize, &table_length) &&
                              Within(shoff, table_length, file.size);
  if (phnum == 0) return Damaged(inspection, "its program headers are unusable: it names none");
  if (phentsize != program_entry) {
    return Damaged(inspection, "its program headers are unusable: they are " +
                                   Count(phentsize, "byte", "bytes") +
                                   " each, where the loader reads " +
                                   std::to_string(program_entry));
  }
  // glibc's loader takes e_phnum as the count even when it is 0xffff (PN_XNUM), which says
  // that the count lies in section 0: so does this check.
  Inspection verdict;
  if (!TableWithin(inspection, "its program headers run", phoff, phnum, phentsize, verdict)) {
    return verdict;
  }
  bool loads = false;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * phentsize;
    const std::uint64_t kind = file.Word(at, 4);
    const std::uint64_t offset = file.Word(at + (wide ? 8 : 4), wide ? 8 : 4);
    const std::uint64_t filesz = file.Word(at + (wide ? 32 : 16), wide ? 8 : 4);
    if (!file.ok) return CutShort(inspection, "its program headers could not be read whole");
    loads = loads || kind == 1;
    if (!Within(offset, filesz, file.size)) {
      return Past(inspection,
                  kind == 1 ? "a segment that the loader maps runs"
                            : "a segment that its program headers name runs",
                  offset, filesz,
                  sections_whole ? "its section headers, which come last" : nullptr);
    }
  }
  if (!loads) return Damaged(inspection, "it has no segment to load");
  // The section headers come last in the file, so they tell a cut anywhere in it. A count of
  // 0 with a table there says that the count did not fit the ELF header: section 0 holds it.
  if (shoff != 0) {
    const std::uint64_t section_entry = wide ? 64 : 40;
    std::uint64_t count = shnum;
    if (count == 0) {
      if (!Within(shoff, section_entry, file.size)) {
        return Unread(Past(inspection, "its first section header runs", shoff, section_entry));
      }
      count = file.Word(shoff + (wide ? 32 : 20), wide ? 8 : 4);
    }
    if (count != 0 && shentsize < section_entry) {
      return Unread(Damaged(inspection, "its section headers are unusable: they are " +
                                            Count(shentsize, "byte", "bytes") +
                                            " each, where ELF's are " +
                                            std::to_string(section_entry)));
    }
    if (!TableWithin(inspection, "its section headers run", shoff, count, shentsize, verdict)) {
      return Unread(verdict);
    }
    inspection.imports = ElfImports(file, shoff, count, shentsize, wide);
    inspection.relocated_for = RelocatedFor(file, shoff, count, shentsize, wide);
  }
  inspection.verdict = Inspection::Verdict::kLoadable;
  return inspection;
}

// A DLL's sections: where each one's RVAs lie in the file.
struct Sections {
  std::uint64_t table;
  std::uint64_t count;

  // The file offset of `rva`, or 0 when no section's bytes in the file hold it.
  std::uint64_t Offset(File& file, std::uint64_t rva) const {
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t section = table + i * 40;
      const std::uint64_t start = file.Word(section + 12, 4);
      const std::uint64_t raw_size = file.Word(section + 16, 4);
      if (rva >= start && rva - start < raw_size) return file.Word(section + 20, 4) + rva - start;
    }
    return 0;
  }
};

// The functions that the DLL imports by name, from its import directory; a table that cannot
// be read ends the list there, and the loader says the rest. Bounded, as a damaged table
// may claim any number.
std::vector<Import> PeImports(File& file, const Sections& sections, std::uint64_t directory,
                              bool wide) {
  std::vector<Import> imports;
  const std::uint64_t at = sections.Offset(file, file.Word(directory, 4));
  const std::size_t thunk_size = wide ? 8 : 4;
  const std::uint64_t by_ordinal = std::uint64_t{1} << (wide ? 63 : 31);
  for (std::uint64_t descriptor = at; at != 0 && descriptor < at + std::uint64_t{64} * 20;
       descriptor += 20) {
    const std::uint64_t names = file.Word(descriptor, 4);
    const std::uint64_t library_name = file.Word(descriptor + 12, 4);
    const std::uint64_t bound = file.Word(descriptor + 16, 4);
    if (!file.ok || library_name == 0) break;
    const std::string library = NameAt(file, sections.Offset(file, library_name));
    const std::uint64_t thunks = sections.Offset(file, names != 0 ? names : bound);
    for (std::uint64_t i = 0; !library.empty() && thunks != 0 && i < 4096; ++i) {
      const std::uint64_t thunk = file.Word(thunks + i * thunk_size, thunk_size);
      if (!file.ok || thunk == 0 || imports.size() >= 4096) break;
      if ((thunk & by_ordinal) != 0) {
        imports.push_back({library, "", "", static_cast<unsigned>(thunk & 0xffff)});
        continue;
      }
      const std::uint64_t hint = sections.Offset(file, thunk & 0x7fffffff);
      const std::string function = hint != 0 ? NameAt(file, hint + 2) : "";
      if (!function.empty()) imports.push_back({library, function, ""});
    }
  }
  file.ok = true;
  return imports;
}

// The width of a processor of Windows by its PE machine: 32 or 64, 1 for one whose width is
// not told here, and 0 for a number that names none.
unsigned PeWidth(unsigned machine) {
  switch (machine) {
    case 0x14c:  // x86
    case 0x1c0:  // ARM
    case 0x1c2:  // Thumb
    case 0x1c4:  // ARMv7
      return 32;
    case 0x8664:  // x64
    case 0xaa64:  // ARM64
    case 0xa641:  // ARM64EC
    case 0xa64e:  // ARM64X
    case 0x200:   // Itanium
      return 64;
    case 0x0:
    case 0x160:
    case 0x162:
    case 0x166:
    case 0x168:
    case 0x169:
    case 0x184:
    case 0x1a2:
    case 0x1a3:
    case 0x1a6:
    case 0x1a8:
    case 0x1d3:
    case 0x1f0:
    case 0x1f1:
    case 0x266:
    case 0x284:
    case 0x366:
    case 0x466:
    case 0xebc:
    case 0x5032:
    case 0x5064:
    case 0x5128:
    case 0x6232:
    case 0x6264:
    case 0x9041:
      return 1;
    default:
      return 0;
  }
}

std::string Hex(unsigned value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}

Inspection InspectPe(File& file, Inspection inspection) {
  if (file.size < 64) return CutShort(inspection, "its DOS header needs 64 bytes");
  const std::uint64_t pe = file.Word(0x3c, 4);
  if (!Within(pe, 24, file.size)) return Past(inspection, "its PE header runs", pe, 24);
  unsigned char signature[4] = {};
  if (!file.Bytes(pe, 4, signature) || std::memcmp(signature, "PE\0\0", 4) != 0) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.kind = kinds::kNotALibrary;
    inspection.problem = "an old DOS program, not a Windows DLL";
    inspection.detail = "it reads as " + inspection.problem;
    return inspection;
  }
  inspection.target.system = Target::System::kWindows;
  inspection.target.machine = static_cast<unsigned>(file.Word(pe + 4, 2));
  const std::uint64_t sections = file.Word(pe + 6, 2);
  const std::uint64_t symbols = file.Word(pe + 12, 4);
  const std::uint64_t symbol_count = file.Word(pe + 16, 4);
  const std::uint64_t optional_size = file.Word(pe + 20, 2);
  const std::uint64_t characteristics = file.Word(pe + 22, 2);
  const std::uint64_t optional = pe + 24;
  if (!Within(optional, optional_size, file.size)) {
    return Past(inspection, "its optional header runs", optional, optional_size);
  }
  const std::uint64_t magic = file.Word(optional, 2);
  if (optional_size < 2 || (magic != 0x10b && magic != 0x20b)) {
    return Damaged(inspection,
                   "its optional header is of no known format (a 32-bit DLL's starts with "
                   "0x10b, a 64-bit one's with 0x20b)");
  }
  const bool wide = magic == 0x20b;
  inspection.target.bits = wide ? 64 : 32;
  // The machine field and the optional header's format each tell the width, so one byte
  // changed in either sets them apart.
  if (const unsigned width = PeWidth(inspection.target.machine); width == 0) {
    return Damaged(inspection, "its machine field (" + Hex(inspection.target.machine) +
                                   ") names no processor of any Windows");
  } else if (width != 1 && width != inspection.target.bits) {
    return Damaged(inspection, "its machine field (" + Hex(inspection.target.machine) +
                                   ") names a " + std::to_string(width) +
                                   "-bit processor, but its optional header is a " +
                                   std::to_string(inspection.target.bits) + "-bit DLL's");
  }
  if ((characteristics & 0x2000) == 0) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.kind = kinds::kNotALibrary;
    inspection.problem = "a Windows program (.exe), not a DLL";
    inspection.detail = "it reads as " + inspection.problem;
    return inspection;
  }
  // Up to the count of data directories, every field has its fixed place.
  const std::uint64_t fixed = wide ? 112 : 96;
  if (optional_size < fixed) {
    return Damaged(inspection, "its optional header is unusable: it is " +
                                   Count(optional_size, "byte", "bytes") + " long, where " +
                                   (wide ? "a 64-bit" : "a 32-bit") + " DLL's has at least " +
                                   std::to_string(fixed));
  }
  const std::uint64_t headers = file.Word(optional + 60, 4);
  if (!Within(0, headers, file.size)) return Past(inspection, "its headers run", 0, headers);
  const std::uint64_t table = optional + optional_size;
  Inspection verdict;
  if (!TableWithin(inspection, "its section table runs", table, sections, 40, verdict)) {
    return verdict;
  }
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t section = table + i * 40;
    const std::uint64_t raw_size = file.Word(section + 16, 4);
    const std::uint64_t raw_offset = file.Word(section + 20, 4);
    if (!file.ok) return CutShort(inspection, "its section table could not be read whole");
    if (!Within(raw_offset, raw_size, file.size)) {
      return Past(inspection, "a section that the loader maps runs", raw_offset, raw_size);
    }
  }
  // The symbol table and its strings, when there are any, come after the sections.
  if (symbols != 0) {
    if (!TableWithin(inspection, "its symbol table runs", symbols, symbol_count, 18, verdict)) {
      return Unread(verdict);
    }
    const std::uint64_t strings = symbols + symbol_count * 18;
    if (!Within(strings, 4, file.size)) {
      return Unread(Past(inspection, "its symbol names run", strings, 4));
    }
    const std::uint64_t strings_size = file.Word(strings, 4);
    if (!Within(strings, strings_size, file.size)) {
      return Unread(Past(inspection, "its symbol names run", strings, strings_size));
    }
  }
  // A signature, when there is one, is the file's last part.
  const std::uint64_t directories = optional + fixed;
  const std::uint64_t count = file.Word(optional + fixed - 4, 4);
  if (count > 4 && optional_size >= fixed + 40) {
    const std::uint64_t offset = file.Word(directories + 32, 4);
    const std::uint64_t length = file.Word(directories + 36, 4);
    if (!Within(offset, length, file.size)) {
      return Unread(Past(inspection, "its signature runs", offset, length));
    }
  }
  if (count > 1 && optional_size >= fixed + 16) {
    inspection.imports = PeImports(file, {table, sections}, directories + 8, wide);
  }
  inspection.verdict = Inspection::Verdict::kLoadable;
  return inspection;
}

std::string NotALibrary(const unsigned char* magic, std::size_t size) {
  if (size >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
    return "a gzip archive, not a library: unpack it first (tar -xzf), and give the library "
           "inside";
  }
  if (size >= 4 && std::memcmp(magic, "PK\3\4", 4) == 0) {
    return "a zip archive, not a library: extract it first, and give the DLL inside";
  }
  if (size >= 2 && magic[0] == '#' && magic[1] == '!') return "a script, not a library";
  if (size >= 4 && std::memcmp(magic, "!<ar", 4) == 0) {
    return "a static library (.a), which a program links when it is built; a host loads the "
           "shared one";
  }
  return "not a library: it starts with neither an ELF nor a PE header";
}

}  // namespace

std::string NameOf(const Import& import) {
  if (import.ordinal == 0) return import.function;
  // Appended rather than added: GCC 12 sees a false overlap in "..." + std::to_string(...).
  std::string name = "ordinal ";
  name += std::to_string(import.ordinal);
  return name;
}

Inspection InspectHeaders(ReadBytes read, void* handle, std::uint64_t size) {
  Inspection inspection;
  inspection.size = static_cast<long long>(size);
  if (size == 0) {
    inspection.verdict = Inspection::Verdict::kDamaged;
    inspection.kind = kinds::kCutShort;
    inspection.problem =
        "the file is empty: a copy that did not finish leaves such a file; copy it again";
    return inspection;
  }
  File file{read, handle, size};
  unsigned char magic[4] = {};
  const std::size_t got = size < sizeof magic ? static_cast<std::size_t>(size) : sizeof magic;
  (void)file.Bytes(0, got, magic);
  if (std::memcmp(magic, "\177ELF", got) == 0) {
    inspection = InspectElf(file, inspection);
  } else if ((got >= 2 && magic[0] == 'M' && magic[1] == 'Z') || (got == 1 && magic[0] == 'M')) {
    // A single "M" is a DLL's first byte, and no more of it.
    inspection = InspectPe(file, inspection);
  } else {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.kind = kinds::kNotALibrary;
    inspection.problem = NotALibrary(magic, got);
    inspection.detail = "it reads as " + inspection.problem;
  }
  // Whatever the fields said, they were not all read.
  if (file.failed) {
    inspection.verdict = Inspection::Verdict::kUnreadable;
    inspection.kind = kinds::kUnreadable;
    inspection.problem = "cannot read it: the system failed a read of its headers";
  }
  return inspection;
}

std::vector<std::string> DefinedVersions(ReadBytes read, void* handle, std::uint64_t size) {
  File file{read, handle, size};
  std::vector<std::string> versions;
  unsigned char ident[6] = {};
  if (!file.Bytes(0, sizeof ident, ident) || std::memcmp(ident, "\177ELF", 4) != 0 ||
      (ident[4] != 1 && ident[4] != 2) || ident[5] != 1) {
    return versions;
  }
  const bool wide = ident[4] == 2;
  const std::uint64_t shoff = file.Word(wide ? 40 : 32, wide ? 8 : 4);
  const std::uint64_t entry = file.Word(wide ? 58 : 46, 2);
  const std::uint64_t count = file.Word(wide ? 60 : 48, 2);
  for (std::uint64_t i = 0; i < count && file.ok; ++i) {
    const std::uint64_t section = shoff + i * entry;
    if (file.Word(section + 4, 4) != 0x6ffffffd) continue;  // SHT_GNU_verdef
    const std::uint64_t link = file.Word(section + (wide ? 40 : 24), 4);
    const std::uint64_t strings = file.Word(shoff + link * entry + (wide ? 24 : 16), wide ? 8 : 4);
    std::uint64_t at = file.Word(section + (wide ? 24 : 16), wide ? 8 : 4);
    for (int defined = 0; defined < 1024 && file.ok; ++defined) {
      const std::uint64_t aux = at + file.Word(at + 12, 4);
      const std::string name = NameAt(file, strings + file.Word(aux, 4));
      if (!name.empty()) versions.push_back(name);
      const std::uint64_t next = file.Word(at + 16, 4);
      if (next == 0) break;
      at += next;
    }
    break;
  }
  return versions;
}

}  // namespace qor::host
