// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "facts.h"

#include <cstdio>

#include "release_digest.h"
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

}  // namespace

FileFacts FactsOf(const std::string& path) {
  return {FileDigests(path), BuildInfo(AbsolutePath(path))};
}

LibraryFacts LibraryFactsOf(const std::string& path, const Inspection& inspection,
                            const FileFacts& facts, const std::string& resource, bool whole) {
  LibraryFacts library;
  library.path = AbsolutePath(path);
  library.sha256 = facts.digests.sha256;
  library.hashed = facts.digests.hashed;
  const Digests& digests = facts.digests;
  if (!std::string(QOR_RELEASE_DIGEST).empty() && !digests.release.empty()) {
    const bool same = digests.release == QOR_RELEASE_DIGEST && digests.only_signature &&
                      digests.counted == QOR_RELEASE_SIZE;
    library.release = same ? "as-released" : "not-released";
  } else if (QOR_RELEASE_SIZE != 0 && digests.size > QOR_RELEASE_SIZE && !digests.hashed) {
    // Too large to hash, and its size alone says that it is not the release's.
    library.release = "not-released";
  }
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
