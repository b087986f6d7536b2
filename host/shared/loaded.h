// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The libraries that this process has loaded, for both of qor-call's processes (loaded_*.cpp):
// the parent asks which C library it runs on, the child which file the loader found.
#pragma once

#include <string>

namespace qor::host {

// The file of the library of that name (libc.so.6, qor.dll) that this process has loaded,
// or empty where it has none.
std::string LoadedFile(const std::string& name);

}  // namespace qor::host
