// How much of the C runtime's heap is in use, as the host process sees it: the heap that the
// library's answers come from and that its runtime start-up would draw on. One definition per
// operating system.
#pragma once

#include <cstddef>

namespace qor::test {

// Bytes in blocks currently allocated from the C runtime's heap.
std::size_t HeapInUse();

}  // namespace qor::test
