#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

#include "resources.h"

namespace qor::test {

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Small blocks live in the arena, large ones are mapped one by one.
  return info.uordblks + info.hblkhd;
}

std::size_t NextHandle() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  close(fd);
  return static_cast<std::size_t>(fd);
}

}  // namespace qor::test
