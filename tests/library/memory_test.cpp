// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What the call asks of the heap: the exact size of the answer block, and what happens when
// the heap says no. Linked with malloc wrapped, so the failure is where a real one would be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "call.h"
#include "refusing_malloc.h"

namespace {

void NoPause(std::int32_t) {}

TEST(AnswerBlock, is_exactly_the_answer_and_its_nul) {
  for (const char* command : {"wait=0", "wait=250", "wait=-2147483648"}) {
    char* answer = qor::Call(command, NoPause);
    const std::size_t requested = qor::test::LastRequest();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(requested, std::strlen(answer) + 1) << answer;
    EXPECT_EQ(answer[requested - 1], '\0');
    std::free(answer);
  }
}

// Short answers and the longest one alike: the failure comes back as a null pointer, never
// as an exception into a C caller.
TEST(AnswerBlock, is_null_when_the_heap_is_exhausted) {
  for (const char* command : {"wait=250", "wait=-2147483648", static_cast<const char*>(nullptr)}) {
    qor::test::RefuseHeap(true);
    char* answer = qor::Call(command, NoPause);
    qor::test::RefuseHeap(false);
    EXPECT_EQ(answer, nullptr) << (command ? command : "null");
  }
}

}  // namespace
