// What the host process holds of the resources that a library's load or call could leave
// behind, each read as one figure that grows only while that resource is left taken. One
// definition per operating system.
#pragma once

#include <cstddef>
#include <vector>

namespace qor::test {

struct Resource {
  const char* name;
  std::size_t (*held)();
};

// Every kind that this system hands out to a library: the C runtime's heap (bytes in use),
// always first, and the lowest free handle, file descriptor or thread-local slot (each handed
// out lowest free first, so its next value rises only while one is kept).
const std::vector<Resource>& Resources();

}  // namespace qor::test
