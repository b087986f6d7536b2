/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Takes one object from a static system library that the third-party notices do not cover
 * (libm.a's nextafter), so that their check is seen to fail on it. */
#include <math.h>
#include <stdio.h>

int main(int argc, char **argv) {
  (void)argv;
  printf("%f\n", nextafter((double)argc, 2.0));
  return 0;
}
