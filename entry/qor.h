/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/*
 * qor: make the calling thread wait for a chosen number of milliseconds.
 *
 * The library has one function. It is plain C and is meant to be loaded at run time by a
 * host (LabVIEW's Call Library Function Node, Python's ctypes, C# P/Invoke, dlopen or
 * LoadLibrary) as well as linked by C and C++ programs.
 *
 * Command: a NUL-terminated string "KEY=VALUE" such as "wait=250", whose value is a number
 * of milliseconds or "random" (1 to 10000 milliseconds, from the C library's rand()). Any
 * command is allowed, null too: one that names no wait waits 0. The guide "How qor behaves"
 * (docs/behaviour.md; share/doc/qor/docs/ in an archive) gives every rule and edge case.
 *
 * Answer: "Result=" followed by the wait in decimal ("Result=250").
 *
 * Memory management: every call returns a new block of exactly strlen(answer) + 1 bytes,
 * allocated with the C runtime's malloc() (glibc's on Linux, msvcrt.dll's in the Windows DLL).
 * The library keeps no pointer to it and never frees it; the block belongs to the caller,
 * who releases it with free() from that runtime. A C++ host may use delete[] instead only
 * while its operator delete[] is the C++ runtime's own (free() beneath); one that replaces the
 * global allocation operators must use free(). A host that releases nothing keeps those few
 * bytes per call. When the heap is exhausted, the call still waits, and returns null.
 *
 * Threads: the call blocks the thread that makes it, and only that thread, for the whole
 * wait. Any number of threads may call at the same time. The library keeps no state.
 */
#ifndef QOR_H
#define QOR_H

/* QOR_BUILD is set while the library itself is compiled, QOR_IMPORT by hosts that link
 * against the Windows DLL. With neither, this is a plain prototype, which is what header
 * importers (LabVIEW's among them) should see. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(QOR_BUILD)
#    define QOR_API __declspec(dllexport)
#  elif defined(QOR_IMPORT)
#    define QOR_API __declspec(dllimport)
#  endif
#elif defined(QOR_BUILD) && defined(__GNUC__)
#  define QOR_API __attribute__((visibility("default")))
#endif
#ifndef QOR_API
#  define QOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Waits as `command` says (null allowed), then returns the answer, which the caller owns and
 * releases with free(). Returns null only when the heap is exhausted (after the wait). */
QOR_API char *QOR_Function(const char *command);

#ifdef __cplusplus
}
#endif

#endif /* QOR_H */
