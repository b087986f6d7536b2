/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Stands for the library in a process whose heap is exhausted: every command is answered with
 * a null pointer, so that a host's handling of that answer can be run as written. */
#include "qor.h"

char *QOR_Function(const char *command) {
  (void)command;
  return 0;
}
