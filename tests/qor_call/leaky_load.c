/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Added to the library as it ships: every load takes a block of the heap that no unload gives
 * back, as a library with a careless load hook does; qor-call --check must see the heap grow. */
#include <stdlib.h>

/* Volatile, so that the compiler cannot see that nobody reads it and drop the allocation. */
static void *volatile kept;

__attribute__((constructor)) static void TakeABlock(void) { kept = malloc(256); }
