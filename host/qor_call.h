// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call as the user runs it: the parent, which reads the arguments, inspects the file and
// follows the child that tries it.
#pragma once

namespace qor::host {

// The program itself, given its arguments in UTF-8; returns its exit status.
int Main(int argc, char** argv);

}  // namespace qor::host
