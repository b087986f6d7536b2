// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// One call of the exported function, with the pause passed in so that everything but the
// operating system's sleep can be exercised (and fuzzed) without waiting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// A command holds at most this many bytes, its terminating NUL included.
inline constexpr std::size_t kCommandCapacity = 200;

// Copies a NUL-terminated command into `buffer` and returns its length. Reads no byte past
// the command's NUL and none past the buffer's capacity, so an unterminated command at the end
// of the host's readable memory is safe. A command that does not fit leaves `buffer` empty.
std::size_t CopyCommand(const char* command, char (&buffer)[kCommandCapacity]);

using Pause = void (*)(std::int32_t wait);

// Copies the command (null allowed), pauses for the wait it names, and returns the answer in
// a malloc block of exactly its length plus the NUL, which the caller owns. Returns null when
// the heap is exhausted; nothing on the way throws. It is not noexcept on purpose: a POSIX
// sleep is a cancellation point, and a thread cancelled there is unwound through this frame
// to the host's cleanup handlers, which a noexcept frame would turn into std::terminate.
char* Call(const char* command, Pause pause);

}  // namespace qor
