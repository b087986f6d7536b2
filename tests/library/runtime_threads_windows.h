// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The C++ runtime's threading calls inside a DLL that throws, served by the system
// (runtime_threads_windows.cpp).
#pragma once

namespace qor {

// Frees the FLS slots that the runtime took for its per-thread state; for the unload only,
// when no code of the DLL can run any more.
void ReleaseThreadKeys();

}  // namespace qor
