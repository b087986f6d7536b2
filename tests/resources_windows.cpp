#include <windows.h>
#include <malloc.h>

#include <cstdlib>

#include "resources.h"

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

// Handle values are multiples of four.
std::size_t NextHandle() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) std::abort();
  CloseHandle(event);
  return reinterpret_cast<std::size_t>(event) / 4;
}

}  // namespace qor::test
