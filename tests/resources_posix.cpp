#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "resources.h"

namespace qor::test {
namespace {

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Small blocks live in the arena, large ones are mapped one by one.
  return info.uordblks + info.hblkhd;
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
  static const std::vector<Resource> resources{{"heap in use (bytes)", HeapInUse},
                                               {"next file descriptor", NextFileDescriptor},
                                               {"next thread key", NextThreadKey}};
  return resources;
}

}  // namespace qor::test
