/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* A host linked the MSVC way: clang for the *-pc-windows-msvc target, lld-link, qor.lib, and
 * no C runtime of its own at all, so that nothing but the import library can resolve the call. */
#include "qor.h"

#define WINAPI __stdcall
__declspec(dllimport) void *WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI WriteFile(void *file, const void *data, unsigned long size,
                                           unsigned long *written, void *overlapped);
__declspec(dllimport) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) void __cdecl free(void *block); /* msvcrt.dll's, whose heap the DLL uses */

static void Print(const char *text) {
  unsigned long length = 0, written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

void __cdecl start(void) {
  const char *expected = "Result=1";
  char *answer = QOR_Function("wait=1");
  int ok = answer != 0;
  for (int i = 0; ok && (answer[i] != '\0' || expected[i] != '\0'); ++i) {
    ok = answer[i] == expected[i];
  }
  Print(ok ? "ok: " : "FAILED: ");
  Print(answer != 0 ? answer : "(null)");
  Print("\r\n");
  free(answer);
  ExitProcess(ok ? 0 : 1);
}
