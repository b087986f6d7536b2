// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include <cstdlib>

#include "child/library.h"

namespace qor::host {

// Wraps the dl calls, copying dlerror's text out on failure. RTLD_NOW binds every function at
// load, so an unresolved one fails here, not in a later call.
Library OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = dlerror();
  return library;
}

Function FindFunction(Library library, const char* name, std::string& error) {
  // Drops any older error: a symbol can be null without one, and the reason read below must be
  // dlsym's own.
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

void ReleaseAnswer(char* answer) { std::free(answer); }

}  // namespace qor::host
