// What the host process holds of the resources a library's load or call could leave behind:
// the C runtime's heap, and handles (file descriptors on POSIX). One definition per operating
// system.
#pragma once

#include <cstddef>

namespace qor::test {

// Bytes in blocks currently allocated from the C runtime's heap.
std::size_t HeapInUse();

// The value that the next handle (Windows) or file descriptor (POSIX) opened would get. Both
// are handed out lowest free first, so this grows only while handles are left open.
std::size_t NextHandle();

}  // namespace qor::test
