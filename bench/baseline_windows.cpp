// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include "baseline.h"

namespace qor::bench {

void BareYield() { Sleep(0); }

void BareSleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void RestartingRelativeSleep200() { Sleep(200); }

double TimeUnderSignalStorm(void (*)(), int) { return -1; }

const char* BaselineNames() { return "Sleep(0), Sleep"; }

const char* FloorName() { return "Sleep(0), malloc and free"; }

// Under Wine, where the suite measures it, a call pays some of Wine's own costs on top.
const char* FloorTarget() { return "ratio <= 1.05"; }

}  // namespace qor::bench
