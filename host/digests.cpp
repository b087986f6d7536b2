// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "digests.h"

#include <cstdio>
#include <vector>

#include "sha256.h"
#include "system.h"

namespace qor::host {
namespace {

std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

// No build of qor comes near this size; a file beyond it is no copy of one, and hashing it,
// which takes minutes under an emulator, would say nothing that its size does not.
constexpr long long kLargestHashed = 64LL << 20;

bool ReadFromFile(void* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  return ReadAt(static_cast<std::FILE*>(file), offset, size, out);
}

// The places that the release's digest leaves out of a DLL: its checksum, the entry of its
// certificate table, and the table itself, from `end` on.
struct Unsigned {
  std::uint64_t checksum = 0;
  std::uint64_t certificates = 0;
  std::uint64_t end = 0;
  bool only_signature = true;  // nothing but a certificate table follows `end`

  bool Counts(std::uint64_t at) const {
    return at < end && (checksum == 0 || at < checksum || at >= checksum + 4) &&
           (certificates == 0 || at < certificates || at >= certificates + 8);
  }
};

Unsigned UnsignedPlaces(const PePlaces& places, std::uint64_t size) {
  Unsigned left_out{places.checksum, places.entry, size};
  if (places.pe && places.table > 0 && places.table <= size) {
    left_out.end = places.table;
    left_out.only_signature = places.table + places.length == size;
  }
  return left_out;
}

}  // namespace

Digests FileDigests(const std::string& path) {
  std::FILE* file = OpenFile(path);
  if (file == nullptr) return {"unknown (cannot read the file)", ""};
  const long long size = FileSize(file);
  if (size > kLargestHashed) {
    (void)std::fclose(file);
    return {Format("not computed: the file holds %.1f GiB, far more than any build of qor",
                   static_cast<double>(size) / (1 << 30)),
            "", false, static_cast<std::uint64_t>(size)};
  }
  const auto whole_size = static_cast<std::uint64_t>(size < 0 ? 0 : size);
  const PePlaces pe = PePlacesOf(ReadFromFile, file, whole_size);
  const Unsigned places = UnsignedPlaces(pe, whole_size);
  Sha256 whole;
  Sha256 release;
  std::vector<unsigned char> chunk(std::size_t{64} * 1024);
  std::size_t got = 0;
  std::uint64_t at = 0;
  bool read = ReadAt(file, 0, 0, chunk.data());
  while (read && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    whole.Add(chunk.data(), got);
    for (std::size_t i = 0; i < got;) {
      std::size_t run = 0;
      while (i + run < got && places.Counts(at + i + run)) ++run;
      release.Add(chunk.data() + i, run);
      i += run;
      while (i < got && !places.Counts(at + i)) ++i;
    }
    at += got;
  }
  read = read && std::ferror(file) == 0;
  (void)std::fclose(file);
  if (!read) return {"unknown (cannot read the file)", ""};
  const unsigned char zeros[8] = {};
  if (places.checksum != 0) release.Add(zeros, (8 - places.end % 8) % 8);
  return {whole.Finish(), release.Finish(),      true, static_cast<std::uint64_t>(size),
          places.end,     places.only_signature, pe};
}

PePlaces PePlacesOf(ReadBytes read, void* handle, std::uint64_t size) {
  PePlaces places;
  unsigned char bytes[4] = {};
  const auto word = [&](std::uint64_t at) {
    std::uint64_t value = 0;
    if (!read(handle, at, 4, bytes)) return value;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  };
  if (size < 64 || !read(handle, 0, 2, bytes) || bytes[0] != 'M' || bytes[1] != 'Z') return places;
  const std::uint64_t optional = word(0x3c) + 24;
  const bool wide = (word(optional) & 0xffff) == 0x20b;
  places.pe = true;
  places.checksum = optional + 64;
  places.entry = optional + (wide ? 112 : 96) + 32;
  places.table = word(places.entry);
  places.length = word(places.entry + 4);
  return places;
}
}  // namespace qor::host
