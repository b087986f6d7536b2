// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "signature.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qor::host {
namespace {

// The most that a signature of qor's takes: its certificates, a countersignature or two.
constexpr std::uint64_t kLongestSignature = 1 << 20;

std::string Bytes(std::uint64_t first, std::uint64_t end) {
  return "bytes " + std::to_string(first) + " to " + std::to_string(end - 1);
}

// A DER element: its tag, and its contents' bytes.
struct Element {
  unsigned char tag = 0;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// The elements of DER text one after the other; Next() is false at its end, and `broken`
// once an element runs past it or takes a length that DER never writes.
class Der {
 public:
  Der(const unsigned char* data, std::size_t size) : at_(data), end_(data + size) {}
  explicit Der(const Element& element) : Der(element.data, element.size) {}

  bool Next(Element& element) {
    if (at_ == end_ || broken) return false;
    if (end_ - at_ < 2) return Broken();
    element.tag = *at_++;
    std::size_t size = *at_++;
    if (size & 0x80U) {
      const std::size_t count = size & 0x7fU;
      if (count == 0 || count > 4 || static_cast<std::size_t>(end_ - at_) < count) return Broken();
      size = 0;
      for (std::size_t i = 0; i < count; ++i) size = size << 8 | *at_++;
    }
    if (static_cast<std::size_t>(end_ - at_) < size) return Broken();
    element.data = at_;
    element.size = size;
    at_ += size;
    return true;
  }

  // The next element, which must have `tag`.
  bool Next(unsigned char tag, Element& element) { return Next(element) && element.tag == tag; }

  bool done() const { return at_ == end_ && !broken; }
  bool broken = false;

 private:
  bool Broken() {
    broken = true;
    return false;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

bool Is(const Element& element, const unsigned char* bytes, std::size_t size) {
  return element.size == size && std::memcmp(element.data, bytes, size) == 0;
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kOctets = 0x04;
constexpr unsigned char kExplicit0 = 0xa0;

// 1.2.840.113549.1.7.2, PKCS#7's signed data; 1.3.6.1.4.1.311.2.1.4, Authenticode's indirect
// data; 2.16.840.1.101.3.4.2.1, SHA-256.
constexpr unsigned char kSignedData[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x02};
constexpr unsigned char kIndirectData[] = {0x2b, 0x06, 0x01, 0x04, 0x01,
                                           0x82, 0x37, 0x02, 0x01, 0x04};
constexpr unsigned char kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

// The Authenticode digest that PKCS#7 signed data gives, in hex; empty where the data is
// none, holds more than one content, or gives a digest of another kind.
std::string AuthenticodeDigest(const unsigned char* data, std::size_t size) {
  Der outer(data, size);
  Element info;
  Element oid;
  Element wrapped;
  Element signed_data;
  if (!outer.Next(kSequence, info)) return "";
  const auto used = static_cast<std::size_t>(info.data + info.size - data);
  if (!std::all_of(data + used, data + size, [](unsigned char c) { return c == 0; })) return "";
  Der content(info);
  if (!content.Next(kOid, oid) || !Is(oid, kSignedData, sizeof kSignedData) ||
      !content.Next(kExplicit0, wrapped)) {
    return "";
  }
  Der inside(wrapped);
  if (!inside.Next(kSequence, signed_data)) return "";
  // SignedData: its version, its digests' algorithms, the content that it signs, then its
  // certificates, and last the set of its signers.
  Der fields(signed_data);
  Element version;
  Element algorithms;
  Element signed_content;
  if (!fields.Next(0x02, version) || !fields.Next(kSet, algorithms) ||
      !fields.Next(kSequence, signed_content)) {
    return "";
  }
  Element last;
  for (Element field; fields.Next(field);) last = field;
  if (!fields.done() || last.tag != kSet) return "";
  Der indirect(signed_content);
  Element kind;
  Element explicit_content;
  Element spc;
  if (!indirect.Next(kOid, kind) || !Is(kind, kIndirectData, sizeof kIndirectData) ||
      !indirect.Next(kExplicit0, explicit_content)) {
    return "";
  }
  Der spc_outer(explicit_content);
  if (!spc_outer.Next(kSequence, spc)) return "";
  // SpcIndirectDataContent: what is signed, then the digest of it.
  Der spc_fields(spc);
  Element what;
  Element digest_info;
  if (!spc_fields.Next(kSequence, what) || !spc_fields.Next(kSequence, digest_info)) return "";
  Der digest_fields(digest_info);
  Element algorithm;
  Element digest;
  if (!digest_fields.Next(kSequence, algorithm) || !digest_fields.Next(kOctets, digest)) return "";
  Der algorithm_fields(algorithm);
  Element algorithm_oid;
  if (!algorithm_fields.Next(kOid, algorithm_oid) || !Is(algorithm_oid, kSha256, sizeof kSha256) ||
      digest.size != 32) {
    return "";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < digest.size; ++i) {
    hex += kHex[digest.data[i] >> 4U];
    hex += kHex[digest.data[i] & 15U];
  }
  return hex;
}

}  // namespace

std::uint32_t PeChecksum(ReadBytes read, void* handle, std::uint64_t size,
                         std::uint64_t checksum_at) {
  std::uint64_t sum = 0;
  std::vector<unsigned char> chunk(std::size_t{64} * 1024);
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
    if (!read(handle, at, got, chunk.data())) return 0;
    for (std::size_t i = 0; i < got; i += 2) {
      const std::uint64_t offset = at + i;
      if (offset >= checksum_at && offset < checksum_at + 4) continue;
      sum += chunk[i] | (i + 1 < got ? static_cast<unsigned>(chunk[i + 1]) << 8U : 0U);
      sum = (sum & 0xffff) + (sum >> 16U);
    }
    at += got;
  }
  sum = (sum & 0xffff) + (sum >> 16U);
  return static_cast<std::uint32_t>(sum + size);
}

Signature ReadSignature(ReadBytes read, void* handle, std::uint64_t size, const PePlaces& places,
                        std::uint64_t image_end) {
  Signature signature;
  const std::string entry = "its certificate entry (" + Bytes(places.entry, places.entry + 8) + ")";
  if (places.table != image_end || places.length == 0 || places.table + places.length != size) {
    signature.off = entry + " names " +
                    (places.length == 0 ? "no bytes at byte " + std::to_string(places.table)
                                        : Bytes(places.table, places.table + places.length)) +
                    ", where a signature after the " + std::to_string(image_end) +
                    " bytes of the image begins at byte " + std::to_string(image_end) +
                    " and runs to the file's end, byte " + std::to_string(size - 1);
    return signature;
  }
  const std::string area = "its signature area (" + Bytes(places.table, size) + ")";
  if (places.length > kLongestSignature) {
    signature.off = area + " is longer than any signature of qor's";
    return signature;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(places.length));
  if (!read(handle, places.table, bytes.size(), bytes.data())) {
    signature.off = area + " cannot be read";
    return signature;
  }
  // One WIN_CERTIFICATE: its length, which the area holds, padded to eight bytes with zeros,
  // its revision 2.0 and its type, PKCS#7 signed data.
  const std::uint32_t length = bytes.size() < 8 ? 0
                                                : static_cast<std::uint32_t>(bytes[0]) |
                                                      static_cast<std::uint32_t>(bytes[1]) << 8U |
                                                      static_cast<std::uint32_t>(bytes[2]) << 16U |
                                                      static_cast<std::uint32_t>(bytes[3]) << 24U;
  const bool padded = length >= 8 && length <= bytes.size() && bytes.size() - length < 8 &&
                      std::all_of(bytes.data() + length, bytes.data() + bytes.size(),
                                  [](unsigned char c) { return c == 0; });
  if (!padded || bytes[4] != 0x00 || bytes[5] != 0x02 || bytes[6] != 0x02 || bytes[7] != 0x00) {
    signature.off = area + " holds no one WIN_CERTIFICATE of revision 2.0 with PKCS#7 signed data";
    return signature;
  }
  signature.digest = AuthenticodeDigest(bytes.data() + 8, length - 8);
  if (signature.digest.empty()) {
    signature.off = area + " holds no PKCS#7 signed data with an Authenticode digest in SHA-256";
  }
  return signature;
}

}  // namespace qor::host
