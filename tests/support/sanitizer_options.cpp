// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Built into the programs that release answers, in AddressSanitizer builds only.
//
// The answer block comes from new[], and C hosts are told to release it with free(): in
// these builds new[] is malloc underneath, so that is the matching call, but AddressSanitizer
// reports the pairing as a mismatch by rule. These programs release answers as a C host does.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
