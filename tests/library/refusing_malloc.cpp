// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "refusing_malloc.h"

#include <atomic>

namespace {

// Threads other than the one under test may allocate meanwhile; they see the same heap.
std::atomic<bool> refusing{false};
std::atomic<std::size_t> last_request{0};

}  // namespace

// The linker's --wrap routes malloc to the first name and the real one to the second.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void* __real_malloc(std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size) {
  last_request.store(size, std::memory_order_relaxed);
  return refusing.load(std::memory_order_relaxed) ? nullptr : __real_malloc(size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace qor::test {

void RefuseHeap(bool refuse) { refusing.store(refuse, std::memory_order_relaxed); }

std::size_t LastRequest() { return last_request.load(std::memory_order_relaxed); }

}  // namespace qor::test
