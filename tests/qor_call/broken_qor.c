/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Libraries that break one rule each, for qor-call --check to catch and name: compiled once
 * per rule, chosen by a definition.
 *   QOR_BROKEN_ANSWER:   answers "Result=0" to every command, and waits for none;
 *   QOR_BROKEN_SKIP:     answers the wait that the command names, and waits for none;
 *   QOR_BROKEN_RAW:      answers with terminal controls after the wait (a title, a cleared
 *                        screen, DEL, C1's CSI in UTF-8, a byte of no UTF-8) and waits for none,
 * and writes such controls itself, to its standard output and error, as it loads;
 *   QOR_BROKEN_EXPORT:   has no QOR_Function, only a function of another name;
 *   QOR_BROKEN_FUTURE:   needs a version of the C library's symbols that no glibc has yet
 *                        (it was linked against a stand-in that has it);
 *   QOR_BROKEN_ABSENT:   needs a library that is nowhere on the system;
 *   QOR_BROKEN_HANG:     never returns from its constructor, so that no load of it ends;
 *   QOR_BROKEN_EXIT:     ends the process from its constructor, with exit status 86;
 *   QOR_BROKEN_EXIT_0:   ends the process from its constructor, with exit status 0;
 *   QOR_BROKEN_EXIT_UNLOAD: has no QOR_Function, and ends the process from its destructor,
 *                        with exit status 5;
 *   QOR_BROKEN_WAITING:  answers wait=0, and crashes in any wait longer. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <unistd.h>
#endif

#include "qor.h"

#if defined(QOR_BROKEN_ANSWER)
char *QOR_Function(const char *command) {
  char *answer = malloc(sizeof "Result=0");
  (void)command;
  if (answer != NULL) memcpy(answer, "Result=0", sizeof "Result=0");
  return answer;
}
#elif defined(QOR_BROKEN_RAW)
#  define QOR_RAW_ANSWER "Result=5\033]0;pwned\007\033[2J\001\177\302\2332J\377"
__attribute__((constructor)) static void Write(void) {
  (void)fputs("loaded\033]0;pwned\007\033[2J\177\302\2332J\n", stdout);
  (void)fflush(stdout);
  (void)fputs("loaded\033]0;pwned\007\033[2J\177\302\2332J\n", stderr);
}
char *QOR_Function(const char *command) {
  char *answer = malloc(sizeof QOR_RAW_ANSWER);
  (void)command;
  if (answer != NULL) memcpy(answer, QOR_RAW_ANSWER, sizeof QOR_RAW_ANSWER);
  return answer;
}
#elif defined(QOR_BROKEN_SKIP)
char *QOR_Function(const char *command) {
  const char *equals = command != NULL ? strchr(command, '=') : NULL;
  char *answer = malloc(sizeof "Result=-2147483648");
  if (answer != NULL) {
    (void)snprintf(answer, sizeof "Result=-2147483648", "Result=%d",
                   equals != NULL ? (int)strtol(equals + 1, NULL, 10) : 0);
  }
  return answer;
}
#elif defined(QOR_BROKEN_HANG)
__attribute__((constructor)) static void Hang(void) {
  for (;;) {
#  if defined(_WIN32)
    Sleep(INFINITE);
#  else
    pause();
#  endif
  }
}
char *QOR_Function(const char *command) { return (char *)command; }
#elif defined(QOR_BROKEN_EXIT) || defined(QOR_BROKEN_EXIT_0)
__attribute__((constructor)) static void End(void) {
#  if defined(QOR_BROKEN_EXIT)
  _exit(86);
#  else
  _exit(0);
#  endif
}
char *QOR_Function(const char *command) { return (char *)command; }
#elif defined(QOR_BROKEN_EXIT_UNLOAD)
__attribute__((destructor)) static void End(void) { _exit(5); }
QOR_API char *QOR_Other(const char *command);
char *QOR_Other(const char *command) { return (char *)command; }
#elif defined(QOR_BROKEN_WAITING)
char *QOR_Function(const char *command) {
  const char *equals = command != NULL ? strchr(command, '=') : NULL;
  const int wait = equals != NULL ? (int)strtol(equals + 1, NULL, 10) : 0;
  char *answer = malloc(sizeof "Result=-2147483648");
  if (wait > 0) __builtin_trap();
  if (answer != NULL) (void)snprintf(answer, sizeof "Result=-2147483648", "Result=%d", wait);
  return answer;
}
#elif defined(QOR_BROKEN_EXPORT)
QOR_API char *QOR_Other(const char *command);
char *QOR_Other(const char *command) { return (char *)command; }
#else
/* Defined by the stand-in it was linked against. */
char *qor_elsewhere(const char *command);
char *QOR_Function(const char *command) { return qor_elsewhere(command); }
#endif
