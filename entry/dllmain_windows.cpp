// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

// The load and unload hook, under the loader lock. It has nothing to do: the library keeps no
// state, and since nothing in it throws, the DLL carries none of the C++ runtime's exception
// machinery either (its emergency pool, each thread's exception state in emulated TLS and
// FLS), which would take memory and slots at load or on a thread's first throw and would have
// to be handed back here.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
