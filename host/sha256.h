// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// SHA-256 of a file, so that a report names exactly which bytes were checked, and a user can
// hold them against the release's SHA256SUMS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::host {

class Sha256 {
 public:
  Sha256();
  void Add(const unsigned char* data, std::size_t size);
  // Lower-case hex of the digest; the object is spent afterwards.
  std::string Finish();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace qor::host
