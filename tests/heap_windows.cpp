#include <malloc.h>

#include "heap.h"

namespace qor::test {

// msvcrt.dll's heap, which both this program and the DLL allocate from.
std::size_t HeapInUse() {
  std::size_t in_use = 0;
  _HEAPINFO entry{};
  entry._pentry = nullptr;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) in_use += entry._size;
  }
  return in_use;
}

}  // namespace qor::test
