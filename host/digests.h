// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What the bytes of a library's file say of it, before any of its code runs: its SHA-256, and
// whether it is the very library released with this qor-call.
#pragma once

#include <cstdint>
#include <string>

#include "headers.h"

namespace qor::host {

// Where a DLL's header keeps what signing changes: its checksum, the entry of its certificate
// table, and the table's offset and length as that entry gives them. `pe` is false for any
// file that is no PE.
struct PePlaces {
  bool pe = false;
  std::uint64_t checksum = 0;
  std::uint64_t entry = 0;
  std::uint64_t table = 0;
  std::uint64_t length = 0;
};
PePlaces PePlacesOf(ReadBytes read, void* handle, std::uint64_t size);

// The file's SHA-256, which a user holds against SHA256SUMS, and the digest that qor-call
// compares with its release's library: the same bytes but, for a DLL, without what signing
// changes, and padded with zeros to a multiple of eight, as the archive's DLL is. The padding
// would give a copy cut short by a few zeros the release's digest, so the length that the
// digest counts is compared too.
struct Digests {
  std::string sha256;  // in hex, or words that say why there is none
  std::string release;
  bool hashed = false;
  std::uint64_t size = 0;     // the file's
  std::uint64_t counted = 0;  // what the release's digest counts of it, padding aside
  bool only_signature = true;
  PePlaces places{};
};

Digests FileDigests(const std::string& path);

}  // namespace qor::host
