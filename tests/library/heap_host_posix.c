/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "heap_host.h"

/* Every thread would otherwise get an arena of its own, with room left when the main one is
 * full. */
void PrepareHeap(void) { mallopt(M_ARENA_MAX, 1); }

int CapAddressSpace(void) {
  char text[64] = {0};
  int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return -1;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return -1;
  /* The first figure is the address space in use, in pages; leave 64 MiB to use up. */
  limit.rlim_cur = (rlim_t)strtoul(text, NULL, 10) * (rlim_t)sysconf(_SC_PAGESIZE) + (64u << 20);
  return setrlimit(RLIMIT_AS, &limit);
}

void *OpenTheLibrary(const char *path) {
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) printf("FAILED: loads %s: %s\n", path, dlerror());
  return library;
}

/* POSIX's own way from dlsym's object pointer to a function pointer, which ISO C has not. */
AnyFunction FindInLibrary(void *library, const char *name) {
  void *symbol = dlsym(library, name);
  AnyFunction function;
  memcpy(&function, &symbol, sizeof function);
  return function;
}

struct FreshThread {
  pthread_t thread;
  int gate[2];
  void (*work)(void *);
  void *argument;
};

static void *Run(void *argument) {
  FreshThread *fresh = argument;
  char go;
  if (read(fresh->gate[0], &go, 1) == 1) fresh->work(fresh->argument);
  return NULL;
}

FreshThread *StartFreshThread(void (*work)(void *), void *argument) {
  FreshThread *fresh = malloc(sizeof *fresh);
  if (fresh == NULL) return NULL;
  fresh->work = work;
  fresh->argument = argument;
  if (pipe(fresh->gate) != 0) {
    free(fresh);
    return NULL;
  }
  if (pthread_create(&fresh->thread, NULL, Run, fresh) != 0) {
    close(fresh->gate[0]);
    close(fresh->gate[1]);
    free(fresh);
    return NULL;
  }
  return fresh;
}

void RunFreshThread(FreshThread *fresh) {
  if (write(fresh->gate[1], "g", 1) != 1) perror("heap_test: cannot open a thread's gate");
  pthread_join(fresh->thread, NULL);
  close(fresh->gate[0]);
  close(fresh->gate[1]);
  free(fresh);
}

double NowMilliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}
