// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A DLL's signature read by the rules of signing, as far as a file's bytes can be checked
// without trusting anyone: where the certificate table lies and what it holds, the
// Authenticode digest inside it, and the checksum that the header must then hold. Who signed
// it, and whether the signature verifies, is for a signature's own tools (osslsigncode
// verify, signtool verify); nothing here says either.
#pragma once

#include <cstdint>
#include <string>

#include "digests.h"
#include "headers.h"

namespace qor::host {

// The checksum that a PE's header should hold: its 16-bit words summed with their carries,
// the checksum's own field taken as 0, and the file's length added.
std::uint32_t PeChecksum(ReadBytes read, void* handle, std::uint64_t size,
                         std::uint64_t checksum_at);

// A certificate table that begins at `image_end`, where a signature of an image of that
// length begins, and runs to the file's end, holding one WIN_CERTIFICATE of revision 2.0
// whose PKCS#7 signed data gives an Authenticode digest in SHA-256: `digest`, in hex. `off`
// says in words where the table is otherwise, and is empty when it is as signing makes it.
struct Signature {
  std::string off;
  std::string digest;
};
Signature ReadSignature(ReadBytes read, void* handle, std::uint64_t size, const PePlaces& places,
                        std::uint64_t image_end);

}  // namespace qor::host
