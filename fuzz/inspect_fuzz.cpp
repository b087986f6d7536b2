// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Fuzzes the reader of a library's headers, which qor-call runs on any file a user names
// before a loader may see it: whatever the bytes, it asks only for bytes that the file has,
// ends, and gives every verdict but "loadable" its words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headers.h"

namespace {

struct Buffer {
  const std::uint8_t* data;
  std::size_t size;
};

[[noreturn]] void Fail(const char* what) {
  (void)std::fprintf(stderr, "inspect_fuzz: %s\n", what);
  std::abort();
}

bool ReadBuffer(void* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  const auto& buffer = *static_cast<const Buffer*>(file);
  if (offset > buffer.size || size > buffer.size - offset) Fail("asked for bytes past the end");
  if (size != 0) std::memcpy(out, buffer.data + offset, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Buffer buffer{data, size};
  const qor::host::Inspection inspection = qor::host::InspectHeaders(ReadBuffer, &buffer, size);
  using Verdict = qor::host::Inspection::Verdict;
  if (inspection.verdict != Verdict::kLoadable && inspection.problem.empty()) {
    Fail("a verdict without words");
  }
  if (inspection.verdict == Verdict::kLoadable && size < 52) Fail("too short to be loadable");
  // The reader of a C library's version definitions takes what it is given, too.
  (void)qor::host::DefinedVersions(ReadBuffer, &buffer, size);
  return 0;
}
