// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "facts.h"

#include <cstdio>

#include "release.h"
#include "release_digest.h"
#include "signature.h"
#include "system.h"

namespace qor::host {
namespace {

std::string Folder(const std::string& path) {
  const std::size_t slash =
      path.find_last_of(ThisProgram().system == Target::System::kWindows ? "/\\" : "/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// BUILD-INFO lies in the archive's share/doc/qor, and in a build tree beside bin/.
std::vector<std::string> BuildInfo(const std::string& library) {
  const std::string folder = Folder(library);
  for (const std::string& candidate :
       {folder + "/../share/doc/qor/BUILD-INFO", folder + "/../BUILD-INFO"}) {
    std::FILE* file = OpenFile(candidate);
    if (file == nullptr) continue;
    std::vector<std::string> lines;
    char line[512];
    while (lines.size() < 16 && std::fgets(line, sizeof line, file) != nullptr) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      lines.push_back(text);
    }
    (void)std::fclose(file);
    return lines;
  }
  return {};
}

bool ReadFromFile(void* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  return ReadAt(static_cast<std::FILE*>(file), offset, size, out);
}

std::string Range(std::uint64_t at, std::uint64_t length) {
  return "bytes " + std::to_string(at) + " to " + std::to_string(at + length - 1);
}

// Whether the file is the release's bytes, or the release's with a signature added the way
// signing adds one, and the words that the verdict rests on.
void JudgeRelease(std::FILE* file, FileFacts& facts) {
  const Digests& digests = facts.digests;
  const std::uint64_t release = ReleaseSize();
  if (std::string(QOR_RELEASE_DIGEST).empty()) return;
  if (!digests.hashed) {
    // Too large to hash, and its size alone says that it is not the release's.
    if (release != 0 && digests.size > release) {
      facts.release = "not-released";
      facts.release_note = "it has " + std::to_string(digests.size) + " bytes, and the release " +
                           std::to_string(release);
    }
    return;
  }
  facts.release = "not-released";
  // The parts in which a copy of the release differs from it; a file that differs in most of
  // them is no copy, but another file altogether.
  const Comparison comparison = CompareWithRelease(ReadFromFile, file, digests.size);
  if (IsCopy(comparison, digests.size)) {
    for (const ReleasePart* part : comparison.differ) {
      facts.differs.push_back({part->words, part->name, part->start, part->end - 1});
    }
  }
  const bool code_and_data = digests.release == QOR_RELEASE_DIGEST && digests.counted == release;
  if (!code_and_data) {
    if (!facts.differs.empty()) {
      facts.release_note = "its bytes differ from the release's in " + Differing(comparison);
    } else if (digests.size != release) {
      facts.release_note = "it has " + std::to_string(digests.size) + " bytes, where the release " +
                           "has " + std::to_string(release);
    }
    return;
  }
  const PePlaces& places = digests.places;
  if (!places.pe) {
    if (digests.size == release) {
      facts.release = "as-released";
    } else {
      facts.release_note = "the release's " + std::to_string(release) + " bytes are followed by " +
                           std::to_string(digests.size - release) + " more";
    }
    return;
  }
  unsigned char field[4] = {};
  const std::uint32_t checksum = ReadAt(file, places.checksum, 4, field)
                                     ? static_cast<std::uint32_t>(field[0]) |
                                           static_cast<std::uint32_t>(field[1]) << 8U |
                                           static_cast<std::uint32_t>(field[2]) << 16U |
                                           static_cast<std::uint32_t>(field[3]) << 24U
                                     : 0;
  const std::string checksum_words = "its checksum (" + Range(places.checksum, 4) + ")";
  if (places.table == 0 && places.length == 0) {
    if (digests.size != release) {
      facts.release_note = "the release's " + std::to_string(release) + " bytes are followed by " +
                           std::to_string(digests.size - release) +
                           " more, and no certificate entry names them";
    } else if (checksum != ReleaseChecksum()) {
      facts.release_note = checksum_words + " is not the release's";
    } else {
      facts.release = "as-released";
    }
    return;
  }
  const Signature signature = ReadSignature(ReadFromFile, file, digests.size, places, release);
  if (!signature.off.empty()) {
    facts.release_note = signature.off;
  } else if (signature.digest != digests.release) {
    facts.release_note =
        "the Authenticode digest that its signature holds is not this file's, nor the release's";
  } else if (checksum != PeChecksum(ReadFromFile, file, digests.size, places.checksum)) {
    facts.release_note = checksum_words + " is not the signed file's own";
  } else {
    facts.release = "as-released";
    facts.release_note =
        "with a signature added, whose Authenticode digest is the release's; who signed it, "
        "and whether the signature verifies, osslsigncode verify or signtool verify says";
  }
}

}  // namespace

FileFacts FactsOf(const std::string& path) {
  FileFacts facts{FileDigests(path), BuildInfo(AbsolutePath(path)), "", "", {}};
  if (std::FILE* file = OpenFile(path); file != nullptr) {
    JudgeRelease(file, facts);
    (void)std::fclose(file);
  }
  return facts;
}

LibraryFacts LibraryFactsOf(const std::string& path, const Inspection& inspection,
                            const FileFacts& facts, const std::string& resource, bool whole) {
  LibraryFacts library;
  library.path = AbsolutePath(path);
  library.sha256 = facts.digests.sha256;
  library.hashed = facts.digests.hashed;
  library.release = facts.release;
  library.release_note = facts.release_note;
  library.differs = facts.differs;
  library.whole = whole;
  if (!whole) return library;
  library.target = Describe(inspection.target);
  library.archive = ArchiveOf(inspection.target);
  for (const std::string& line : facts.build_info) {
    if (line.rfind("qor ", 0) == 0) library.version = line.substr(4);
    if (line.rfind("commit: ", 0) == 0) library.commit = line.substr(8);
  }
  if (!facts.build_info.empty()) {
    library.version_source = "BUILD-INFO";
  } else if (!resource.empty()) {
    library.version = resource;
    library.version_source = "version-resource";
  } else if (const std::string name = library.path.substr(library.path.find_last_of("/\\") + 1);
             name.rfind("libqor.so.", 0) == 0) {
    library.version = name.substr(10);
    library.version_source = "file-name";
  }
  library.windows = inspection.target.system == Target::System::kWindows;
  library.bits = inspection.target.bits;
  library.hosts =
      std::string(inspection.target.system == Target::System::kWindows ? "loads only into "
                                                                       : "loads into ") +
      HostsOf(inspection.target);
  return library;
}

ProgramFacts ThisProgramFacts() {
  return {QOR_VERSION, ArchiveOf(ThisProgram()), ThisProgram().bits};
}

MachineFacts ThisMachineFacts() {
  return {SystemDescription(), ProcessorDescription(),
          ThisProgram().system == Target::System::kLinux ? CLibraryVersion() : ""};
}

}  // namespace qor::host
