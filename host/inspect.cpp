// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "inspect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kinds.h"
#include "release.h"
#include "shared/loaded.h"
#include "system.h"

namespace qor::host {
namespace {

constexpr unsigned kElfX86 = 3;
constexpr unsigned kElfArm = 40;
constexpr unsigned kElfX86_64 = 62;
constexpr unsigned kElfAarch64 = 183;
constexpr unsigned kPeI386 = 0x14c;
constexpr unsigned kPeAmd64 = 0x8664;
constexpr unsigned kPeArm64 = 0xaa64;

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

// Whether `text` is numbers joined by dots, at most `parts` of them.
bool DottedNumbers(const std::string& text, int parts) {
  int seen = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('.', at);
    if (end == std::string::npos) end = text.size();
    if (end == at || ++seen > parts) return false;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    at = end + 1;
  }
  return true;
}

// Whether `version` is named as the runtimes name theirs (GLIBC_2.17, GLIBC_2.2.5,
// GLIBCXX_3.4.21, CXXABI_1.3, GCC_4.2.0): any other name was read from a damaged table.
bool RuntimeVersion(const std::string& version) {
  struct Pattern {
    const char* prefix;
    int parts;
  };
  for (const Pattern pattern : {Pattern{"GLIBC_2.", 2}, Pattern{"GLIBCXX_3.4", 1},
                                Pattern{"CXXABI_1.3", 1}, Pattern{"GCC_", 3}}) {
    const std::string prefix = pattern.prefix;
    if (version.rfind(prefix, 0) != 0) continue;
    std::string rest = version.substr(prefix.size());
    // After the fixed major and minor numbers, the rest starts with its own dot, or is empty.
    if (prefix.back() != '.' && prefix.back() != '_') {
      if (rest.empty()) return true;
      if (rest[0] != '.') return false;
      rest.erase(0, 1);
    }
    return DottedNumbers(rest, pattern.parts);
  }
  return false;
}

// Whether a name is plain ASCII text, as every library's is.
bool Printable(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c < 127; });
}

bool ReadFromFile(void* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  return ReadAt(static_cast<std::FILE*>(file), offset, size, out);
}

// Whether this system's glibc has `version` (GLIBC_2.17) of `library` (libc.so.6): as the
// file of it that this program has loaded defines, or else as glibc has every version up to
// its own.
bool SystemHas(const std::string& version, const std::string& library) {
  if (version.rfind("GLIBC_", 0) != 0) return false;
  const std::string loaded = LoadedFile(library.substr(library.rfind('/') + 1));
  if (std::FILE* file = loaded.empty() ? nullptr : OpenFile(loaded); file != nullptr) {
    const long long size = FileSize(file);
    const std::vector<std::string> defined =
        size > 0 ? DefinedVersions(ReadFromFile, file, static_cast<std::uint64_t>(size))
                 : std::vector<std::string>{};
    (void)std::fclose(file);
    if (!defined.empty()) {
      return std::find(defined.begin(), defined.end(), version) != defined.end();
    }
  }
  const auto numbers = [](const std::string& text) {
    std::vector<long> parts;
    for (const char* at = text.c_str(); *at >= '0' && *at <= '9';) {
      char* end = nullptr;
      parts.push_back(std::strtol(at, &end, 10));
      at = *end == '.' ? end + 1 : end;
    }
    return parts;
  };
  const std::vector<long> wanted = numbers(version.substr(6));
  const std::vector<long> own = numbers(CLibraryVersion());
  return !wanted.empty() && !own.empty() && wanted <= own;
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

// A symbol that the library needs in a version of the C library and that the system's own
// lookup does not find there, in plain words, or empty. The system is older only when it
// lacks the whole version; a symbol missing from a version that it has was read from a
// damaged table. A version that no runtime has is left to the loader's words.
std::string MissingVersioned(const std::vector<Import>& imports, std::size_t* which,
                             const char*& kind) {
  for (const Import& import : imports) {
    *which = static_cast<std::size_t>(&import - imports.data());
    // Only the C library's own: a lookup in the dynamic loader's handle finds nothing, not
    // even the stack guard and the TLS functions that libraries take from it.
    if (import.library != "libc.so.6" || import.version.rfind("GLIBC_", 0) != 0 ||
        !RuntimeVersion(import.version) || FindVersioned(import) != Found::kNo) {
      continue;
    }
    if (!SystemHas(import.version, import.library)) {
      kind = kinds::kGlibcTooOld;
      return "the library needs " + import.version + ", which this system's " +
             Provider(import.version) +
             " does not have: the system is older than the library supports (its lookup finds "
             "no " +
             import.function + " of that version)";
    }
    kind = kinds::kDamaged;
    return "the file is damaged: it needs " +
           (Printable(import.function) ? import.function : "a symbol") + " of " + import.version +
           " from " + import.library + ", which this system's " + Provider(import.version) +
           " has, but not that symbol; take the library from its archive again";
  }
  return "";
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

// A file that is the release's, or a copy of it that was cut or damaged, compared with it
// part by part: the parts whose bytes differ name the damage, and a cut copy whose every part
// is the release's is just that, whatever its headers seem to say. Another build keeps the
// words of its headers; so does a file longer than the release.
void Compared(Inspection& inspection, const Comparison& comparison) {
  const auto size = static_cast<std::uint64_t>(inspection.size);
  const std::uint64_t release = ReleaseSize();
  if (size > release || !IsCopy(comparison, size)) return;
  const std::string of = " bytes of qor " QOR_VERSION "'s released library";
  const std::string counts = std::to_string(size) + " of the " + std::to_string(release) + of;
  if (size < release) {
    inspection.verdict = Inspection::Verdict::kDamaged;
    inspection.damage.clear();
    inspection.kind = kinds::kCutShort;
    inspection.problem = "the file is cut short: it holds the first " + counts +
                         ". A copy that did not finish leaves such a file; copy it again";
    return;
  }
  if (comparison.differ.empty()) return;
  // The parts first; then what its headers, read as they stand, seem to say.
  std::string damage = "the file is damaged: it has the size of qor " QOR_VERSION
                       "'s released library, and its bytes differ from the release's in " +
                       Differing(comparison);
  std::string read = inspection.detail;
  if (read.empty() && inspection.verdict == Inspection::Verdict::kLoadable) {
    read = Mismatch(inspection.target);
  }
  // A DLL that imports what this Windows lacks is given to no loader: Wine binds such an
  // import to a stub that ends the process when called, and says so on the program's own
  // output, where the JSON document goes.
  bool refused = false;
  if (read.empty() && inspection.verdict == Inspection::Verdict::kLoadable) {
    read = MissingImport(inspection.imports);
    refused = !read.empty();
  }
  if (!read.empty()) damage += "; read as it stands, " + read;
  damage += "; take the library from its archive again";
  inspection.kind = kinds::kDamaged;
  if (!refused && (inspection.verdict == Inspection::Verdict::kLoadable ||
                   inspection.verdict == Inspection::Verdict::kNotALibrary)) {
    // The loader may take it still, in the child, and the check says both.
    inspection.damage = damage;
  } else {
    inspection.damage.clear();
    inspection.verdict = Inspection::Verdict::kDamaged;
    inspection.problem = damage;
  }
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

bool HasDirectory(const std::string& path) {
  return path.find('/') != std::string::npos || (ThisProgram().system == Target::System::kWindows &&
                                                 path.find_first_of("\\:") != std::string::npos);
}

Inspection Inspect(const std::string& path) {
  Inspection inspection;
  // A name without a folder is looked up in the loader's own folders, not here.
  if (!HasDirectory(path)) {
    inspection.verdict = Inspection::Verdict::kSearched;
    return inspection;
  }
  std::string what;
  switch (KindOf(path, what)) {
    case FileKind::kRegular:
      break;
    case FileKind::kMissing:
      inspection.verdict = Inspection::Verdict::kMissing;
      inspection.kind = kinds::kNotFound;
      inspection.problem = "there is no file at this path";
      return inspection;
    case FileKind::kFolder:
      inspection.verdict = Inspection::Verdict::kFolder;
      inspection.kind = kinds::kFolder;
      inspection.problem = "it is a folder, not a library";
      return inspection;
    case FileKind::kOther:
      inspection.verdict = Inspection::Verdict::kNotAFile;
      inspection.kind = kinds::kNotAFile;
      inspection.problem = "it is " + what + ", not a file that could hold a library";
      return inspection;
    case FileKind::kUnknown:
      inspection.verdict = Inspection::Verdict::kUnreadable;
      inspection.kind = kinds::kUnreadable;
      inspection.problem = "cannot tell what it is: " + what;
      return inspection;
  }
  std::string error;
  std::FILE* file = OpenFile(path, &error);
  if (file == nullptr) {
    inspection.verdict = Inspection::Verdict::kUnreadable;
    inspection.kind = kinds::kUnreadable;
    inspection.problem = "cannot read it: " + error;
    return inspection;
  }
  const long long size = FileSize(file);
  unsigned char first = 0;
  Comparison comparison;
  if (size < 0) {
    inspection.verdict = Inspection::Verdict::kUnreadable;
    inspection.kind = kinds::kUnreadable;
    inspection.problem = "cannot tell its size";
  } else if (size == 0 && std::fread(&first, 1, 1, file) == 1) {
    inspection.verdict = Inspection::Verdict::kNotAFile;
    inspection.kind = kinds::kNotAFile;
    inspection.problem =
        "its size reads as 0, yet it has bytes: the system makes it up as it is read (as the "
        "files of /proc and /sys), and it is no library file";
  } else {
    inspection = InspectHeaders(ReadFromFile, file, static_cast<std::uint64_t>(size));
    comparison = CompareWithRelease(ReadFromFile, file, static_cast<std::uint64_t>(size));
  }
  (void)std::fclose(file);
  if (inspection.verdict == Inspection::Verdict::kDamaged && inspection.unread) {
    // Damage in what no loader reads (the section headers, a signature): the loader is still
    // given the file, and the check says both.
    inspection.damage = inspection.problem;
    inspection.verdict = Inspection::Verdict::kLoadable;
  }
  if (comparison.compared) Compared(inspection, comparison);
  if (!inspection.damage.empty()) return inspection;
  if (inspection.verdict == Inspection::Verdict::kLoadable && inspection.relocated_for != 0 &&
      inspection.relocated_for != inspection.target.machine) {
    Target relocated = inspection.target;
    relocated.machine = inspection.relocated_for;
    inspection.verdict = Inspection::Verdict::kDamaged;
    inspection.kind = kinds::kDamaged;
    inspection.problem = "the file is damaged: its machine field names " +
                         Processor(inspection.target) + ", but its relocations are those of " +
                         Processor(relocated) + "; take the library from its archive again";
  }
  // Wine binds a missing import to a stub that ends the process when called, and Windows
  // refuses the load with a bare error 127: either way, the function is named here.
  if (inspection.verdict == Inspection::Verdict::kLoadable && inspection.target == ThisProgram()) {
    std::size_t which = 0;
    const char* kind = kinds::kWindowsTooOld;
    std::string missing = MissingImport(inspection.imports, &which);
    if (!missing.empty()) {
      missing +=
          ": the DLL needs a newer Windows, or the file is damaged; take the library from "
          "its archive again";
    } else {
      missing = MissingVersioned(inspection.imports, &which, kind);
    }
    if (!missing.empty()) {
      inspection.verdict = Inspection::Verdict::kLacking;
      inspection.kind = kind;
      inspection.problem = std::move(missing);
    }
  }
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

namespace {

const char* MismatchKind(const Target& library) {
  const Target self = ThisProgram();
  if (library.system != self.system) return kinds::kWrongSystem;
  if (library.bits != self.bits) return kinds::kWrongBitness;
  if (library.machine == self.machine && library.machine == kElfArm) return kinds::kFloatAbi;
  return kinds::kWrongProcessor;
}

}  // namespace

std::string ExplainLoadFailure(const std::string& path, const Inspection& inspection,
                               const std::string& loader_message, std::string* kind_out) {
  std::string why;
  std::string fits;
  const char* kind = kinds::kRefused;
  const Target self = ThisProgram();
  const std::string self_archive = ArchiveFileOf(self);
  const std::string mismatch = Mismatch(inspection.target);
  // Wine reports an entry point that faults as the load's own error 998.
  const bool entry_crashed =
      loader_message.find(": its entry point crashed (") != std::string::npos ||
      loader_message.find("error 998:") != std::string::npos;
  if (!inspection.damage.empty()) {
    // A copy of the release whose bytes differ from it: its damage, never what this system
    // seems to lack, whatever the loader made of it; and a crash of its own, which it had.
    why = inspection.damage;
    if (entry_crashed) why += ". It crashed in its load, in its entry point";
    kind = inspection.kind;
  } else if (!inspection.problem.empty() && inspection.verdict != Inspection::Verdict::kLoadable) {
    why = inspection.problem;
    kind = inspection.kind;
  } else if (!mismatch.empty()) {
    why = mismatch;
    kind = MismatchKind(inspection.target);
    if (self.system == Target::System::kWindows && inspection.target.system == self.system) {
      fits = "for " + HostsOf(self) + ", the DLL of " + self_archive + "; this one is for " +
             HostsOf(inspection.target);
    } else {
      fits = "the library of " + self_archive + ", the archive of this qor-call";
    }
  } else if (const std::string version = Between(loader_message, "version `", "' not found");
             !version.empty() && !RuntimeVersion(version)) {
    why = "the file is damaged: the library's table of symbol versions names " + version +
          ", which no runtime has; take the library from its archive again";
    kind = kinds::kDamaged;
  } else if (!version.empty() && SystemHas(version, Between(loader_message, "", ": version `"))) {
    why = "the file is damaged: its table of symbol versions names " + version +
          ", which this system's " + Provider(version) +
          " has, in a form that the loader cannot match; take the library from its archive again";
    kind = kinds::kDamaged;
  } else if (!version.empty()) {
    why = "the library needs " + version + ", which this system's " + Provider(version) +
          " does not have: the system is older than the library supports";
    kind = kinds::kGlibcTooOld;
  } else if (const std::string name = Between(loader_message, "", ": cannot open shared object");
             !name.empty() && name != path && name.find('/') == std::string::npos) {
    const std::string what = Dependency(name);
    if (!Printable(name)) {
      why =
          "the file is damaged: the name of a library that it needs is no name that a file "
          "has; take the library from its archive again";
      kind = kinds::kDamaged;
    } else {
      why = "the library needs " + name + (what.empty() ? "" : ", " + what) +
            ", which is not on this system (or not where the loader looks). The loader names "
            "it \"No such file\", though the library itself is there";
      kind = kinds::kMissingDependency;
    }
  } else if (inspection.verdict == Inspection::Verdict::kSearched &&
             loader_message.find("No such file") == std::string::npos &&
             loader_message.find("error 126") == std::string::npos) {
    why = "the loader refused the file that it found under this name in the folders it searches";
  } else if (inspection.verdict == Inspection::Verdict::kSearched) {
    why = "the loader found no library of this name in the folders it searches";
    kind = kinds::kNotFound;
    // Only told, never opened: a FIFO of that name would block the program.
    if (std::string what; KindOf(path, what) == FileKind::kRegular) {
      why +=
          "; there is one in the current folder, where the loader does not look for a name "
          "without a folder: give ./" +
          path;
    }
  } else if (entry_crashed) {
    why =
        "the library crashed in its load, in its entry point, which a sound copy never does: "
        "the file is damaged; take the library from its archive again";
    kind = kinds::kCrashed;
  } else if (loader_message.find("error 126") != std::string::npos &&
             !std::all_of(inspection.imports.begin(), inspection.imports.end(),
                          [](const Import& import) { return Printable(import.library); })) {
    why =
        "the file is damaged: the name of a DLL that it imports is no name that a file has; "
        "take the library from its archive again";
    kind = kinds::kDamaged;
  } else if (loader_message.find("error 126") != std::string::npos) {
    why = "a DLL that it imports is missing from this system";
    kind = kinds::kMissingDependency;
  } else {
    why = "the loader refused it";
  }
  if (kind_out != nullptr) *kind_out = kind;
  // Some of the words end with a sentence of their own.
  std::string text = path + ": " + why + (why.back() == '.' ? "" : ".");
  if (!fits.empty()) text += "\n  What fits: " + fits + ".";
  return text;
}

namespace {

// Whether the file holds the name, as its table of names does: a file of qor always does.
// Read in pieces that overlap by the name's length, up to the size of any library.
bool HoldsName(const std::string& path, const std::string& name) {
  std::FILE* file = OpenFile(path);
  if (file == nullptr) return false;
  std::string piece;
  std::vector<char> chunk(std::size_t{64} * 1024);
  bool found = false;
  for (std::size_t read = 0, got = 0; !found && read < std::size_t{64} << 20; read += got) {
    got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    piece.erase(0, piece.size() > name.size() ? piece.size() - name.size() : 0);
    piece.append(chunk.data(), got);
    found = piece.find(name + '\0') != std::string::npos;
  }
  (void)std::fclose(file);
  return found;
}

}  // namespace

std::string ExplainMissingExport(const std::string& path, const Inspection& inspection,
                                 std::string* kind) {
  if (!inspection.damage.empty()) {
    if (kind != nullptr) *kind = inspection.kind;
    return path + ": " + inspection.damage + ". It loads, but the lookup finds no QOR_Function.";
  }
  const bool windows = ThisProgram().system == Target::System::kWindows;
  const bool named = HasDirectory(path) && HoldsName(path, "QOR_Function");
  if (kind != nullptr) *kind = named ? kinds::kDamaged : kinds::kNoExport;
  const std::string table =
      windows ? "its table of exports (their names or ordinals)" : "its symbol hash table";
  const std::string why =
      named ? "it loads, and names QOR_Function, but the lookup cannot find it: the file is "
              "damaged in " +
                  table + "; take the library from its archive again"
            : "it loads, but has no QOR_Function: it is not the qor library, or a build of it "
              "with the export hidden";
  return path + ": " + why + ".";
}

}  // namespace qor::host
