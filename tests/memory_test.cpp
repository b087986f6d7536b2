// Replaces the global allocation functions to see what the call asks of the heap: the exact
// size of the answer block, and what happens when the heap says no.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "call.h"

namespace {

bool fail_allocations = false;
std::size_t last_array_size = 0;

void* Allocate(std::size_t size) {
  if (fail_allocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void NoPause(std::int32_t) {}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) {
  last_array_size = size;
  return Allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AnswerBlock, is_exactly_the_answer_and_its_nul) {
  for (const char* command : {"wait=0", "wait=250", "wait=-2147483648"}) {
    last_array_size = 0;
    char* answer = qor::Call(command, NoPause);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(last_array_size, std::strlen(answer) + 1) << answer;
    EXPECT_EQ(answer[last_array_size - 1], '\0');
    // A C host frees it; in this process new[] sits on malloc, as in the library.
    std::free(answer);
  }
}

// Short answers fit the string's own storage, long ones need the heap too; both ways the
// failure must come back as a null pointer, not as an exception into a C caller.
TEST(AnswerBlock, is_null_when_the_heap_is_exhausted) {
  for (const char* command : {"wait=250", "wait=-2147483648", static_cast<const char*>(nullptr)}) {
    fail_allocations = true;
    char* answer = qor::Call(command, NoPause);
    fail_allocations = false;
    EXPECT_EQ(answer, nullptr) << (command ? command : "null");
  }
}

}  // namespace
