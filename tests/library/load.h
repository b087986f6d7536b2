// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The plain test programs' common start: the library they are given loaded through the real
// loader and its QOR_Function resolved, each step a check that gives the loader's reason.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child/library.h"
#include "report.h"

namespace qor::test {

struct Loaded {
  host::Library library = nullptr;
  host::Function function = nullptr;  // null unless both steps passed
};

inline Loaded LoadQor(const std::string& path) {
  Loaded loaded;
  std::string error;
  loaded.library = host::OpenLibrary(path, error);
  if (!Check(loaded.library != nullptr, "loads " + path + (loaded.library ? "" : ": " + error))) {
    return loaded;
  }
  loaded.function = host::FindFunction(loaded.library, "QOR_Function", error);
  Check(loaded.function != nullptr,
        "resolves QOR_Function" + (loaded.function ? std::string() : ": " + error));
  return loaded;
}

// For a program whose one argument is the library: ends it with usage when that is missing.
inline Loaded LoadQorFromArguments(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    std::exit(2);
  }
  return LoadQor(argv[1]);
}

}  // namespace qor::test
