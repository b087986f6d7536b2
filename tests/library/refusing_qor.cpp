// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The library as it ships, with one more export that makes malloc refuse beneath it, so that
// a host can exhaust the heap where the real address space is too large to use up (64-bit
// Windows) or cannot be capped (qemu-user), and call through the real loader.
#include "qor.h"
#include "refusing_malloc.h"

extern "C" QOR_API void QOR_RefuseHeap(int refuse) { qor::test::RefuseHeap(refuse != 0); }
