/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Takes one object of the MinGW-w64 runtime that the third-party notices do not cover
 * (libmingwex.a's basename), so that their check is seen to fail on it. */
#include <libgen.h>
#include <stdio.h>

int main(int argc, char **argv) {
  (void)argc;
  printf("%s\n", basename(argv[0]));
  return 0;
}
