/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "heap_host.h"

void PrepareHeap(void) {}

int CapAddressSpace(void) { return 0; }

void *OpenTheLibrary(const char *path) {
  HMODULE library = LoadLibraryA(path);
  if (library == NULL) printf("FAILED: loads %s: error %lu\n", path, GetLastError());
  return (void *)library;
}

AnyFunction FindInLibrary(void *library, const char *name) {
  return (AnyFunction)GetProcAddress((HMODULE)library, name);
}

struct FreshThread {
  HANDLE thread;
  HANDLE gate;
  void (*work)(void *);
  void *argument;
};

static DWORD WINAPI Run(void *argument) {
  FreshThread *fresh = argument;
  if (WaitForSingleObject(fresh->gate, INFINITE) == WAIT_OBJECT_0) fresh->work(fresh->argument);
  return 0;
}

/* CreateThread, as LabVIEW and most hosts start their threads: msvcrt's own _beginthreadex (and
 * so std::thread) would set up msvcrt's data for the thread at its start, and hide whether a
 * first call on a thread that has none survives the exhausted heap. */
FreshThread *StartFreshThread(void (*work)(void *), void *argument) {
  FreshThread *fresh = malloc(sizeof *fresh);
  if (fresh == NULL) return NULL;
  fresh->work = work;
  fresh->argument = argument;
  fresh->gate = CreateEventA(NULL, TRUE, FALSE, NULL);
  fresh->thread = fresh->gate != NULL ? CreateThread(NULL, 0, Run, fresh, 0, NULL) : NULL;
  if (fresh->thread == NULL) {
    if (fresh->gate != NULL) CloseHandle(fresh->gate);
    free(fresh);
    return NULL;
  }
  return fresh;
}

void RunFreshThread(FreshThread *fresh) {
  SetEvent(fresh->gate);
  WaitForSingleObject(fresh->thread, INFINITE);
  CloseHandle(fresh->thread);
  CloseHandle(fresh->gate);
  free(fresh);
}

double NowMilliseconds(void) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart * 1e3 / (double)frequency.QuadPart;
}
