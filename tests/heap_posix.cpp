#include <malloc.h>

#include "heap.h"

namespace qor::test {

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Small blocks live in the arena, large ones are mapped one by one.
  return info.uordblks + info.hblkhd;
}

}  // namespace qor::test
