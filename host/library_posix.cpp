// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include "library.h"

namespace qor::host {

Library OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = dlerror();
  return library;
}

Function FindFunction(Library library, const char* name, std::string& error) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : std::string(name) + ": symbol is null";
    return nullptr;
  }
  return reinterpret_cast<Function>(symbol);
}

void CloseLibrary(Library library) { dlclose(library); }

// The loader names each object by the path where it found it; a bare name is matched by the
// last part of that path, since a library's name cannot hold a slash.
std::string FileOf(Library library, const std::string& name) {
  if (library == nullptr) return "";
  struct Search {
    const std::string& name;
    std::string file;
  } search{name, ""};
  (void)dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& wanted = *static_cast<Search*>(data);
        const std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const std::size_t slash = file.rfind('/');
        const bool bare = wanted.name.find('/') == std::string::npos;
        if (bare ? file.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                                wanted.name) != 0
                 : file != wanted.name) {
          return 0;
        }
        wanted.file = file;
        return 1;
      },
      &search);
  return search.file;
}

void ReleaseAnswer(char* answer) { std::free(answer); }

}  // namespace qor::host
