// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The child's end of its channel on POSIX: a descriptor of a pipe, which the parent forked it
// with.
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "child/child.h"

namespace qor::host {

void PrepareChild() {
  // A parent that is gone ends the child at its next word rather than by a signal.
  (void)std::signal(SIGPIPE, SIG_IGN);
}

bool WriteToParent(std::intptr_t channel, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote =
        write(static_cast<int>(channel), bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace qor::host
