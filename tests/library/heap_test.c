/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* A host that runs out of heap and then calls. Every call, on a thread that has called before
 * and on threads that never have, waits its time and answers null; the process lives on; and
 * once the memory is back, calls answer again. A plain program:
 *   heap_test LIBRARY --use-up   uses up the real heap, with the address space capped first
 *   heap_test LIBRARY --refuse   for a LIBRARY that exports QOR_RefuseHeap, which makes malloc
 *                                refuse beneath the library and its C++ runtime
 * Nothing here allocates while the heap is gone: what each call gave is kept in static storage
 * and printed once the memory is back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "heap_host.h"

typedef char *(*Function)(const char *);
typedef void (*Refuse)(int);

typedef struct {
  const char *command;
  double least_ms; /* the shortest the call may take */
  char *answer;
  double took_ms;
} Call;

enum { kCommands = 5 };
/* Answers of every length, the null command, and "random", which also draws a number. */
static const Call kCalls[kCommands] = {
    {NULL, 0, NULL, 0},          {"wait=0", 0, NULL, 0},
    {"wait=20", 20, NULL, 0},    {"wait=-2147483648", 0, NULL, 0},
    {"wait=random", 1, NULL, 0},
};

static Function function;
static int passed;
static int failed;

/* A seed whose first draw is a short wait: unseeded, glibc's first is 9,384 ms. It is set from
 * the thread that starts each call, so the host's own srand never runs on a fresh thread; where
 * the generator is per thread (msvcrt), a fresh thread draws from the default seed, 42 ms. */
static unsigned quick_seed = 1;

static void Seed(const Call *call) {
  if (call->command != NULL && strcmp(call->command, "wait=random") == 0) srand(quick_seed);
}

static void Check(int ok, const char *what, const char *detail) {
  printf("%s: %s%s\n", ok ? "ok" : "FAILED", what, detail);
  ++*(ok ? &passed : &failed);
}

static void MakeCall(void *argument) {
  Call *call = argument;
  const double start = NowMilliseconds();
  call->answer = function(call->command);
  call->took_ms = NowMilliseconds() - start;
}

/* Allocates until even the smallest block fails. Each block holds the one before it, so the
 * list of them takes no memory of its own. Heaps keep small blocks in classes by size, and a
 * class can have room that no other has, so every size up to 64 bytes, well past the longest
 * answer, is used up on its own. A thread that ends gives memory back to the process, so this
 * runs again before every call. */
static void *blocks;
static size_t used_up;

static void UseUp(size_t size) {
  void *block;
  while ((block = malloc(size)) != NULL) {
    memcpy(block, &blocks, sizeof blocks);
    blocks = block;
    used_up += size;
  }
}

static void UseUpHeap(void) {
  for (size_t size = (size_t)1 << 30; size > 64; size /= 2) UseUp(size);
  for (size_t size = 64; size >= sizeof(void *); --size) UseUp(size);
}

static void GiveBack(void) {
  while (blocks != NULL) {
    void *before;
    memcpy(&before, blocks, sizeof before);
    free(blocks);
    blocks = before;
  }
}

static void Report(const char *where, const Call *call) {
  char what[160];
  char detail[96];
  (void)snprintf(what, sizeof what, "%s, %s: null answer after at least %.0f ms", where,
                 call->command != NULL ? call->command : "(null)", call->least_ms);
  (void)snprintf(detail, sizeof detail, " (answer %s, %.1f ms)",
                 call->answer ? call->answer : "null", call->took_ms);
  Check(call->answer == NULL && call->took_ms >= call->least_ms, what, detail);
  free(call->answer);
}

static void CheckAnswers(const char *where, const char *command, const char *expected) {
  char *answer = function(command);
  char what[160];
  (void)snprintf(what, sizeof what, "%s: %s answers %s", where, command, expected);
  Check(answer != NULL && strcmp(answer, expected) == 0, what, answer ? "" : " (null)");
  free(answer);
}

int main(int argc, char **argv) {
  const int use_up = argc == 3 && strcmp(argv[2], "--use-up") == 0;
  if (argc != 3 || (!use_up && strcmp(argv[2], "--refuse") != 0)) {
    (void)fprintf(stderr, "usage: %s LIBRARY --use-up|--refuse\n", argv[0]);
    return 2;
  }
  PrepareHeap();
  void *library = OpenTheLibrary(argv[1]);
  if (library == NULL) return 1;
  function = (Function)FindInLibrary(library, "QOR_Function");
  Refuse refuse = use_up ? NULL : (Refuse)FindInLibrary(library, "QOR_RefuseHeap");
  if (function == NULL || (!use_up && refuse == NULL)) {
    Check(0, "the library exports what this test calls", "");
    return 1;
  }

  CheckAnswers("before", "wait=0", "Result=0");
  for (;; ++quick_seed) {
    srand(quick_seed);
    if (rand() % 10000 < 100) break;
  }
  Call used[kCommands];
  Call fresh[kCommands];
  FreshThread *threads[kCommands];
  memcpy(used, kCalls, sizeof used);
  memcpy(fresh, kCalls, sizeof fresh);
  for (int i = 0; i < kCommands; ++i) {
    threads[i] = StartFreshThread(MakeCall, &fresh[i]);
    if (threads[i] == NULL) {
      Check(0, "starts the threads", "");
      return 1;
    }
  }

  if (use_up && CapAddressSpace() != 0) {
    Check(0, "caps the address space", "");
    return 1;
  }
  if (!use_up) refuse(1);
  for (int i = 0; i < kCommands; ++i) {
    if (use_up) UseUpHeap();
    Seed(&used[i]);
    MakeCall(&used[i]);
  }
  for (int i = 0; i < kCommands; ++i) {
    if (use_up) UseUpHeap();
    Seed(&fresh[i]);
    RunFreshThread(threads[i]);
  }
  if (use_up) {
    GiveBack();
    printf("used up %.1f MB before the calls, each time until a block of a pointer's size failed\n",
           (double)used_up / 1e6);
  } else {
    refuse(0);
  }
  for (int i = 0; i < kCommands; ++i) Report("a thread that has called before", &used[i]);
  for (int i = 0; i < kCommands; ++i) Report("a thread that never called", &fresh[i]);
  CheckAnswers("memory back", "wait=0", "Result=0");
  CheckAnswers("memory back", "wait=-2147483648", "Result=-2147483648");
  Call again = {"wait=-5", 0, NULL, 0};
  FreshThread *last = StartFreshThread(MakeCall, &again);
  if (last != NULL) RunFreshThread(last);
  Check(last != NULL && again.answer != NULL && strcmp(again.answer, "Result=-5") == 0,
        "memory back: a thread that never called answers Result=-5", "");
  free(again.answer);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
