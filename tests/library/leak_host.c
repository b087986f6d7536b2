/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* A C host that calls QOR_Function with assorted commands and either keeps every answer
 * (dropping its pointer, so each block is definitely lost) or frees every answer. It prints
 * how many blocks of how many bytes it kept, for the leak checker to compare against.
 * Usage: leak_host keep|free */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qor.h"

int main(int argc, char **argv) {
  if (argc != 2 || (strcmp(argv[1], "keep") != 0 && strcmp(argv[1], "free") != 0)) {
    (void)fprintf(stderr, "usage: %s keep|free\n", argv[0]);
    return 2;
  }
  const int keep = strcmp(argv[1], "keep") == 0;

  char too_long[300];
  memset(too_long, 'k', sizeof too_long - 1);
  too_long[sizeof too_long - 1] = '\0';
  too_long[5] = '=';

  /* A seed whose first draw is a short wait, so "random" costs little time. */
  unsigned seed = 1;
  for (;; ++seed) {
    srand(seed);
    if (rand() % 10000 < 20) break;
  }

  const char *commands[] = {
      NULL,
      "",
      too_long,
      "wait=-5",
      "wait=random",
      "wait=1",
      "k=abc",
      "no equals",
      "wait=-2147483648", /* answers too long for the string's own storage */
      "wait=-99999999999",
  };
  const int count = (int)(sizeof commands / sizeof commands[0]);
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (strcmp(commands[i] ? commands[i] : "", "wait=random") == 0) srand(seed);
    char *answer = QOR_Function(commands[i]);
    if (answer == NULL) {
      (void)fprintf(stderr, "no answer for command %d\n", i);
      return 1;
    }
    bytes += strlen(answer) + 1;
    /* Kept answers are simply forgotten: no pointer to them survives, so each one is
     * definitely lost by the time the process ends. */
    if (!keep) free(answer);
  }
  printf("kept %d blocks of %zu bytes\n", keep ? count : 0, keep ? bytes : (size_t)0);
  return 0;
}
