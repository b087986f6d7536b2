/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* The public header compiles as strict C, and a C host can call and release. */
#include "qor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  char *answer = QOR_Function("wait=1");
  int ok = answer != NULL && strcmp(answer, "Result=1") == 0;
  printf("%s: C call answers %s\n", ok ? "ok" : "FAILED", answer ? answer : "(null)");
  free(answer);
  printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
  return ok ? 0 : 1;
}
