// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A Linux library has no version resource: its version is in its archive's BUILD-INFO, or in
// its file's name.
#include "child/child.h"

namespace qor::host {

std::string VersionResource(const std::string&) { return ""; }

}  // namespace qor::host
