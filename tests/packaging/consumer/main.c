/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
#include <qor.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  char *answer = QOR_Function("wait=1");
  const int ok = answer != NULL && strcmp(answer, "Result=1") == 0;
  printf("%s\n", answer != NULL ? answer : "(null)");
  free(answer);
  return ok ? 0 : 1;
}
