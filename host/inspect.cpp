// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "inspect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform.h"

namespace qor::host {
namespace {

constexpr unsigned kElfX86 = 3;
constexpr unsigned kElfArm = 40;
constexpr unsigned kElfX86_64 = 62;
constexpr unsigned kElfAarch64 = 183;
constexpr unsigned kPeI386 = 0x14c;
constexpr unsigned kPeAmd64 = 0x8664;
constexpr unsigned kPeArm64 = 0xaa64;

constexpr std::uint32_t kArmHardFloat = 0x400;

// Reads little-endian fields from a file opened once, each read bounded by its length.
class Reader {
 public:
  explicit Reader(std::FILE* file) : file_(file) {}
  bool Bytes(long long offset, std::size_t size, unsigned char* out) {
    if (offset < 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, file_) == size;
  }
  std::uint64_t Word(long long offset, std::size_t size, bool& ok) {
    unsigned char bytes[8] = {};
    if (!Bytes(offset, size, bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  }

 private:
  std::FILE* file_;
};

std::string Plural(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

Inspection Damaged(Inspection inspection, const std::string& what) {
  inspection.verdict = Inspection::Verdict::kDamaged;
  inspection.problem = "the file is cut short or damaged: " + what + ", but the file has only " +
                       Plural(static_cast<unsigned long long>(inspection.size), "byte", "bytes") +
                       ". A copy that did not finish leaves such a file; copy it again";
  return inspection;
}

bool Within(unsigned long long offset, unsigned long long length, long long size) {
  return offset <= static_cast<unsigned long long>(size) &&
         length <= static_cast<unsigned long long>(size) - offset;
}

Inspection InspectElf(Reader& file, Inspection inspection) {
  unsigned char ident[16] = {};
  if (inspection.size < 52 || !file.Bytes(0, sizeof ident, ident)) {
    return Damaged(inspection, "its ELF header needs at least 52 bytes");
  }
  const bool wide = ident[4] == 2;
  if ((ident[4] != 1 && ident[4] != 2) || ident[5] != 1) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.problem =
        "an ELF file of a kind that no qor archive holds (not a little-endian "
        "32- or 64-bit file)";
    return inspection;
  }
  if (wide && inspection.size < 64) return Damaged(inspection, "its ELF header needs 64 bytes");
  bool ok = true;
  const auto type = static_cast<unsigned>(file.Word(16, 2, ok));
  inspection.target.system = Target::System::kLinux;
  inspection.target.machine = static_cast<unsigned>(file.Word(18, 2, ok));
  inspection.target.bits = wide ? 64 : 32;
  const auto flags = static_cast<std::uint32_t>(file.Word(wide ? 48 : 36, 4, ok));
  inspection.target.arm_hard_float =
      inspection.target.machine == kElfArm && (flags & kArmHardFloat) != 0;
  const std::uint64_t phoff = file.Word(wide ? 32 : 28, wide ? 8 : 4, ok);
  const std::uint64_t shoff = file.Word(wide ? 40 : 32, wide ? 8 : 4, ok);
  const std::uint64_t phentsize = file.Word(wide ? 54 : 42, 2, ok);
  const std::uint64_t phnum = file.Word(wide ? 56 : 44, 2, ok);
  const std::uint64_t shentsize = file.Word(wide ? 58 : 46, 2, ok);
  const std::uint64_t shnum = file.Word(wide ? 60 : 48, 2, ok);
  if (!ok) return Damaged(inspection, "its ELF header could not be read whole");
  if (type == 1 || type == 2 || type == 4) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.problem = type == 1   ? "an object file (.o), not a shared library"
                         : type == 2 ? "a program, not a shared library"
                                     : "a core dump, not a shared library";
    return inspection;
  }
  if (phentsize != (wide ? 56U : 32U) || phnum == 0) {
    return Damaged(inspection, "its ELF header names no usable program headers");
  }
  if (!Within(phoff, phnum * phentsize, inspection.size)) {
    return Damaged(inspection, "its program headers lie at byte " + std::to_string(phoff));
  }
  bool loads = false;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t entry = phoff + i * phentsize;
    const auto at = static_cast<long long>(entry);
    const std::uint64_t kind = file.Word(at, 4, ok);
    const std::uint64_t offset = file.Word(at + (wide ? 8 : 4), wide ? 8 : 4, ok);
    const std::uint64_t filesz = file.Word(at + (wide ? 32 : 16), wide ? 8 : 4, ok);
    if (!ok) return Damaged(inspection, "its program headers could not be read whole");
    loads = loads || kind == 1;
    if (!Within(offset, filesz, inspection.size)) {
      return Damaged(inspection, "a segment that the loader maps runs to byte " +
                                     std::to_string(offset + filesz));
    }
  }
  if (!loads) return Damaged(inspection, "it has no segment to load");
  // The section headers come last in the file, so they tell a cut anywhere in it.
  if (shnum != 0 && !Within(shoff, shnum * shentsize, inspection.size)) {
    return Damaged(inspection,
                   "its section headers run to byte " + std::to_string(shoff + shnum * shentsize));
  }
  inspection.verdict = Inspection::Verdict::kLoadable;
  return inspection;
}

Inspection InspectPe(Reader& file, Inspection inspection) {
  bool ok = true;
  if (inspection.size < 64) return Damaged(inspection, "its DOS header needs 64 bytes");
  const std::uint64_t pe = file.Word(0x3c, 4, ok);
  unsigned char signature[4] = {};
  if (!ok || !Within(pe, 24, inspection.size)) {
    return Damaged(inspection, "its PE header lies at byte " + std::to_string(pe));
  }
  if (!file.Bytes(static_cast<long long>(pe), 4, signature) ||
      std::memcmp(signature, "PE\0\0", 4) != 0) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.problem = "an old DOS program, not a Windows DLL";
    return inspection;
  }
  const auto at = static_cast<long long>(pe);
  inspection.target.system = Target::System::kWindows;
  inspection.target.machine = static_cast<unsigned>(file.Word(at + 4, 2, ok));
  const std::uint64_t sections = file.Word(at + 6, 2, ok);
  const std::uint64_t symbols = file.Word(at + 12, 4, ok);
  const std::uint64_t symbol_count = file.Word(at + 16, 4, ok);
  const std::uint64_t optional_size = file.Word(at + 20, 2, ok);
  const std::uint64_t characteristics = file.Word(at + 22, 2, ok);
  const long long optional = at + 24;
  if (!ok || !Within(static_cast<unsigned long long>(optional), optional_size, inspection.size)) {
    return Damaged(inspection, "its optional header runs past the headers that it has");
  }
  const std::uint64_t magic = file.Word(optional, 2, ok);
  if (magic != 0x10b && magic != 0x20b) {
    return Damaged(inspection, "its optional header has no known format");
  }
  const bool wide = magic == 0x20b;
  inspection.target.bits = wide ? 64 : 32;
  if ((characteristics & 0x2000) == 0) {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.problem = "a Windows program (.exe), not a DLL";
    return inspection;
  }
  const std::uint64_t headers = file.Word(optional + 60, 4, ok);
  if (!ok || !Within(0, headers, inspection.size)) {
    return Damaged(inspection, "its headers run to byte " + std::to_string(headers));
  }
  const long long table = optional + static_cast<long long>(optional_size);
  if (!Within(static_cast<unsigned long long>(table), sections * 40, inspection.size)) {
    return Damaged(inspection, "its section table runs past the end");
  }
  for (std::uint64_t i = 0; i < sections; ++i) {
    const long long section = table + static_cast<long long>(i * 40);
    const std::uint64_t raw_size = file.Word(section + 16, 4, ok);
    const std::uint64_t raw_offset = file.Word(section + 20, 4, ok);
    if (!ok || !Within(raw_offset, raw_size, inspection.size)) {
      return Damaged(inspection, "a section that the loader maps runs to byte " +
                                     std::to_string(raw_offset + raw_size));
    }
  }
  // The symbol table and its strings, when there are any, come after the sections.
  if (symbols != 0) {
    const std::uint64_t strings = symbols + symbol_count * 18;
    if (!Within(symbols, symbol_count * 18 + 4, inspection.size)) {
      return Damaged(inspection, "its symbol table runs to byte " + std::to_string(strings + 4));
    }
    const std::uint64_t strings_size = file.Word(static_cast<long long>(strings), 4, ok);
    if (!ok || !Within(strings, strings_size, inspection.size)) {
      return Damaged(inspection,
                     "its symbol names run to byte " + std::to_string(strings + strings_size));
    }
  }
  // A signature, when there is one, is the file's last part.
  const long long directories = optional + (wide ? 112 : 96);
  const std::uint64_t count = file.Word(optional + (wide ? 108 : 92), 4, ok);
  if (ok && count > 4 && optional_size >= static_cast<std::uint64_t>(directories - optional + 40)) {
    const std::uint64_t offset = file.Word(directories + 32, 4, ok);
    const std::uint64_t length = file.Word(directories + 36, 4, ok);
    if (!ok || !Within(offset, length, inspection.size)) {
      return Damaged(inspection, "its signature runs to byte " + std::to_string(offset + length));
    }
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

bool HasDirectory(const std::string& path) {
  return path.find('/') != std::string::npos || (ThisProgram().system == Target::System::kWindows &&
                                                 path.find_first_of("\\:") != std::string::npos);
}

std::string Processor(const Target& target) {
  switch (target.machine) {
    case kElfX86_64:
    case kPeAmd64:
      return "x86-64";
    case kElfX86:
    case kPeI386:
      return "32-bit x86";
    case kElfAarch64:
    case kPeArm64:
      return "64-bit ARM (aarch64)";
    case kElfArm:
      return target.arm_hard_float ? "32-bit ARM with hard-float calls (armhf)"
                                   : "32-bit ARM with soft-float calls (as on NI Linux Real-Time)";
    default:
      return "processor " + std::to_string(target.machine);
  }
}

// The component behind a symbol version that a loader found missing.
std::string Provider(const std::string& version) {
  if (version.rfind("GLIBCXX_", 0) == 0 || version.rfind("CXXABI_", 0) == 0) {
    return "C++ runtime (libstdc++.so.6)";
  }
  if (version.rfind("GCC_", 0) == 0) return "GCC runtime (libgcc_s.so.1)";
  if (version.rfind("GLIBC_", 0) == 0) return "C library (glibc " + CLibraryVersion() + ")";
  return "libraries";
}

// What the dependency is, and which package of a Debian-like system carries it.
std::string Dependency(const std::string& name) {
  if (name.rfind("libstdc++.so", 0) == 0) return "GCC's C++ runtime (Debian: libstdc++6)";
  if (name.rfind("libgcc_s.so", 0) == 0) return "GCC's runtime (Debian: libgcc-s1)";
  return "";
}

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return "";
  const std::size_t from = start + before.size();
  const std::size_t end = text.find(after, from);
  return end == std::string::npos ? "" : text.substr(from, end - from);
}

}  // namespace

Target ThisProgram() {
  Target target;
#if defined(_WIN32)
  target.system = Target::System::kWindows;
#  if defined(_WIN64)
  target.machine = kPeAmd64;
  target.bits = 64;
#  else
  target.machine = kPeI386;
  target.bits = 32;
#  endif
#else
  target.system = Target::System::kLinux;
  target.bits = sizeof(void*) * 8;
#  if defined(__x86_64__)
  target.machine = kElfX86_64;
#  elif defined(__aarch64__)
  target.machine = kElfAarch64;
#  elif defined(__arm__)
  target.machine = kElfArm;
#    if defined(__ARM_PCS_VFP)
  target.arm_hard_float = true;
#    endif
#  elif defined(__i386__)
  target.machine = kElfX86;
#  endif
#endif
  return target;
}

std::string ArchiveOf(const Target& target) {
  if (target.system == Target::System::kWindows) {
    if (target.machine == kPeAmd64) return "windows-x64";
    if (target.machine == kPeI386) return "windows-x86";
  } else if (target.system == Target::System::kLinux) {
    if (target.machine == kElfX86_64 && target.bits == 64) return "linux-x86_64";
    if (target.machine == kElfAarch64 && target.bits == 64) return "linux-aarch64";
    if (target.machine == kElfArm && target.bits == 32) {
      return target.arm_hard_float ? "linux-armhf" : "linux-armv7-softfp";
    }
  }
  return "";
}

std::string ArchiveFileOf(const Target& target) {
  const std::string archive = ArchiveOf(target);
  if (archive.empty()) return "";
  return "qor-" QOR_VERSION "-" + archive +
         (target.system == Target::System::kWindows ? ".zip" : ".tar.gz");
}

std::string Describe(const Target& target) {
  const std::string processor = Processor(target);
  if (target.system == Target::System::kWindows) {
    if (target.machine == kPeAmd64) return "the 64-bit Windows DLL (x64)";
    if (target.machine == kPeI386) return "the 32-bit Windows DLL (x86)";
    return "a Windows DLL for " + processor;
  }
  if (target.system == Target::System::kLinux) {
    const std::string article = ArchiveOf(target).empty() ? "a" : "the";
    return article + " Linux library for " + processor;
  }
  return "a file of unknown kind";
}

std::string HostsOf(const Target& target) {
  if (target.system == Target::System::kWindows) {
    return target.bits == 64 ? "64-bit programs, such as 64-bit LabVIEW"
                             : "32-bit programs, such as 32-bit LabVIEW";
  }
  return "programs for " + Processor(target);
}

Inspection Inspect(const std::string& path) {
  Inspection inspection;
  // A name without a folder is looked up in the loader's own folders, not here.
  if (!HasDirectory(path)) {
    inspection.verdict = Inspection::Verdict::kSearched;
    return inspection;
  }
  if (IsFolder(path)) {
    inspection.verdict = Inspection::Verdict::kFolder;
    inspection.problem = "it is a folder, not a library";
    return inspection;
  }
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) {
    const int error = errno;
    inspection.verdict =
        error == ENOENT ? Inspection::Verdict::kMissing : Inspection::Verdict::kUnreadable;
    inspection.problem = error == ENOENT ? "there is no file at this path"
                                         : std::string("cannot read it: ") + std::strerror(error);
    return inspection;
  }
  Reader reader(file);
  unsigned char magic[4] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  if (std::fseek(file, 0, SEEK_END) != 0 || (inspection.size = std::ftell(file)) < 0) {
    inspection.verdict = Inspection::Verdict::kUnreadable;
    inspection.problem = "cannot tell its size";
  } else if (inspection.size == 0) {
    inspection.verdict = Inspection::Verdict::kDamaged;
    inspection.problem =
        "the file is empty: a copy that did not finish leaves such a file; "
        "copy it again";
  } else if (std::memcmp(magic, "\177ELF", got) == 0) {
    inspection = InspectElf(reader, inspection);
  } else if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
    inspection = InspectPe(reader, inspection);
  } else {
    inspection.verdict = Inspection::Verdict::kNotALibrary;
    inspection.problem = NotALibrary(magic, got);
  }
  (void)std::fclose(file);
  return inspection;
}

std::string Mismatch(const Target& library) {
  const Target self = ThisProgram();
  if (library.system == Target::System::kUnknown || library == self) return "";
  const std::string what = "this is " + Describe(library);
  if (library.system != self.system) {
    return what + ", and this program runs on " +
           (self.system == Target::System::kWindows ? "Windows" : "Linux") +
           ": a library of one system never loads on the other";
  }
  if (self.system == Target::System::kWindows && library.machine != self.machine &&
      library.bits != self.bits) {
    return what + ": it loads only into " + HostsOf(library) + ", and this program is " +
           std::to_string(self.bits) + "-bit";
  }
  if (library.bits != self.bits) {
    return what + ", a " + std::to_string(library.bits) + "-bit library, and this program is " +
           std::to_string(self.bits) + "-bit: a process loads only libraries of its own width";
  }
  if (library.machine == self.machine && library.machine == kElfArm) {
    return what + ", and this program uses " +
           (self.arm_hard_float ? "hard-float calls (armhf)"
                                : "soft-float calls, as NI Linux Real-Time does") +
           ": the two calling conventions never mix in one process";
  }
  return what + ", and this program runs on " + Processor(self);
}

std::string ExplainLoadFailure(const std::string& path, const Inspection& inspection,
                               const std::string& loader_message) {
  std::string why;
  std::string fits;
  const Target self = ThisProgram();
  const std::string self_archive = ArchiveFileOf(self);
  const std::string mismatch = Mismatch(inspection.target);
  if (!inspection.problem.empty() && inspection.verdict != Inspection::Verdict::kLoadable) {
    why = inspection.problem;
  } else if (!mismatch.empty()) {
    why = mismatch;
    if (self.system == Target::System::kWindows && inspection.target.system == self.system) {
      fits = "for " + HostsOf(self) + ", the DLL of " + self_archive + "; this one is for " +
             HostsOf(inspection.target);
    } else {
      fits = "the library of " + self_archive + ", the archive of this qor-call";
    }
  } else if (const std::string version = Between(loader_message, "version `", "' not found");
             !version.empty()) {
    why = "the library needs " + version + ", which this system's " + Provider(version) +
          " does not have: the system is older than the library supports";
  } else if (const std::string name = Between(loader_message, "", ": cannot open shared object");
             !name.empty() && name != path && name.find('/') == std::string::npos) {
    const std::string what = Dependency(name);
    why = "the library needs " + name + (what.empty() ? "" : ", " + what) +
          ", which is not on this system (or not where the loader looks). The loader names "
          "it \"No such file\", though the library itself is there";
  } else if (inspection.verdict == Inspection::Verdict::kSearched) {
    why = "the loader found no library of this name in the folders it searches";
    if (std::FILE* here = OpenFile(path, "rb"); here != nullptr) {
      (void)std::fclose(here);
      why +=
          "; there is one in the current folder, where the loader does not look for a name "
          "without a folder: give ./" +
          path;
    }
  } else if (loader_message.find("error 126") != std::string::npos) {
    why = "a DLL that it imports is missing from this system";
  } else {
    why = "the loader refused it";
  }
  std::string text = path + ": " + why + ".";
  if (!fits.empty()) text += "\n  What fits: " + fits + ".";
  if (!loader_message.empty()) text += "\n  The loader said: " + loader_message;
  return text;
}

std::string ExplainMissingExport(const std::string& path, const std::string& loader_message) {
  return path +
         ": it loads, but has no QOR_Function: it is not the qor library, or a build of "
         "it with the export hidden.\n  The loader said: " +
         loader_message;
}

}  // namespace qor::host
