/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* What the exhausted-heap test asks of the system: the library loaded through the real loader,
 * threads that start while there is memory and call only once it is gone, a clock, and a cap
 * on the address space where the process can be given one. One definition per operating
 * system. Plain C, so that the C++ runtime comes into the process only with the library, as
 * it does into a C or FFI host. */
#ifndef QOR_TEST_HEAP_HOST_H
#define QOR_TEST_HEAP_HOST_H

/* Called first: sets up the heap so that using it up leaves no thread any room. */
void PrepareHeap(void);

/* Limits the address space to what the process holds now and a little more; 0 on success.
 * Where the address space itself is the limit (32-bit Windows) there is nothing to do. */
int CapAddressSpace(void);

/* Null on failure, after printing the loader's reason. */
void *OpenTheLibrary(const char *path);
typedef void (*AnyFunction)(void);
AnyFunction FindInLibrary(void *library, const char *name);

/* A thread that has never run anything but its start: it waits until RunFreshThread lets it
 * call `work`, and RunFreshThread returns once it has ended. Null when it cannot start. */
typedef struct FreshThread FreshThread;
FreshThread *StartFreshThread(void (*work)(void *), void *argument);
void RunFreshThread(FreshThread *fresh);

double NowMilliseconds(void);

#endif
