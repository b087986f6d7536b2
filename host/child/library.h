// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Loading a shared library at run time and resolving a function in it, the way LabVIEW and
// every FFI host reach qor. One definition per operating system, chosen by the build.
#pragma once

#include <string>

namespace qor::host {

using Function = char* (*)(const char*);

// Opaque handle of a loaded library; null when loading failed.
using Library = void*;

// On failure the functions return null and leave a readable reason in `error`.
Library OpenLibrary(const std::string& path, std::string& error);
Function FindFunction(Library library, const char* name, std::string& error);
void CloseLibrary(Library library);

// Releases an answer the way a C host would: with the C runtime's free().
void ReleaseAnswer(char* answer);

}  // namespace qor::host
