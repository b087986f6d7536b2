// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "child/resources.h"

namespace qor::host {
namespace {

// mallinfo2 is glibc 2.33's; qor-call also runs on older ones, whose mallinfo counts the
// same in int, which holds the little that a check allocates. Looked up by name, so that
// neither is linked: the older is deprecated, the newer would raise the glibc needed.
std::size_t HeapInUse() {
  using Wide = struct mallinfo2 (*)();
  using Narrow = struct mallinfo (*)();
  static void* const wide = dlsym(RTLD_DEFAULT, "mallinfo2");
  static void* const narrow = dlsym(RTLD_DEFAULT, "mallinfo");
  // Small blocks live in the arena, large ones are mapped one by one.
  if (wide != nullptr) {
    const struct mallinfo2 info = reinterpret_cast<Wide>(wide)();
    return info.uordblks + info.hblkhd;
  }
  if (narrow == nullptr) std::abort();
  const struct mallinfo info = reinterpret_cast<Narrow>(narrow)();
  return static_cast<std::size_t>(info.uordblks) + static_cast<std::size_t>(info.hblkhd);
}

std::size_t NextFileDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  close(fd);
  return static_cast<std::size_t>(fd);
}

std::size_t NextThreadKey() {
  pthread_key_t key{};
  if (pthread_key_create(&key, nullptr) != 0) std::abort();
  pthread_key_delete(key);
  return key;
}

}  // namespace

const std::vector<Resource>& Resources() {
  static const std::vector<Resource> resources{
      {"heap in use (bytes)", "heap", "bytes", HeapInUse},
      {"next file descriptor", "file_descriptors", "index", NextFileDescriptor},
      {"next thread key", "thread_keys", "index", NextThreadKey}};
  return resources;
}

}  // namespace qor::host
