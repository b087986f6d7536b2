// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Files on Linux: what lies at a path, opening and reading it in 64 bits, and this program's
// own path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace qor::host {
namespace {

#if defined(QOR_GLIBC_FIRST)
// glibc 2.33 made stat and fstat functions of their own, under that version. Before, its
// header turned them into calls of these, which take the version of the structure's layout
// and which every glibc since has kept.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's names
extern "C" int __xstat64(int layout, const char* path, struct stat64* status);
extern "C" int __fxstat64(int layout, int descriptor, struct stat64* status);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
__asm__(".symver __xstat64,__xstat64@" QOR_GLIBC_FIRST);
__asm__(".symver __fxstat64,__fxstat64@" QOR_GLIBC_FIRST);
#  if defined(__x86_64__)
constexpr int kStatLayout = 1;
#  elif defined(__aarch64__)
constexpr int kStatLayout = 0;
#  else
constexpr int kStatLayout = 3;
#  endif
int StatusOf(const char* path, struct stat64& status) {
  return __xstat64(kStatLayout, path, &status);
}
int StatusOf(int descriptor, struct stat64& status) {
  return __fxstat64(kStatLayout, descriptor, &status);
}
#else
int StatusOf(const char* path, struct stat64& status) { return stat64(path, &status); }
int StatusOf(int descriptor, struct stat64& status) { return fstat64(descriptor, &status); }
#endif

const char* KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (a named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a folder";
}

}  // namespace

FileKind KindOf(const std::string& path, std::string& what) {
  struct stat64 status {};
  if (StatusOf(path.c_str(), status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::kMissing;
    what = std::strerror(errno);
    return FileKind::kUnknown;
  }
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  what = KindName(status.st_mode);
  return FileKind::kOther;
}

std::FILE* OpenFile(const std::string& path, std::string* error) {
  std::string what;
  const FileKind kind = KindOf(path, what);
  if (kind != FileKind::kRegular) {
    if (error != nullptr) *error = NotAFile(kind, what);
    return nullptr;
  }
  // Not blocking, should it have become a FIFO since; then told again from what is open.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat64 status {};
  if (descriptor < 0 || StatusOf(descriptor, status) != 0 || !S_ISREG(status.st_mode)) {
    if (error != nullptr) *error = descriptor < 0 ? std::strerror(errno) : "it is not a file";
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    close(descriptor);
  }
  return file;
}

long long FileSize(std::FILE* file) {
  struct stat64 status {};
  if (StatusOf(fileno(file), status) != 0) return -1;
  return static_cast<long long>(status.st_size);
}

bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  static_assert(sizeof(off_t) == 8,
                "qor-call reads files of any size: build it with 64-bit offsets");
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, file) == size;
}

namespace {

HeldFile::Stamp StampOf(const struct stat64& status) {
  constexpr std::int64_t kNs = 1000000000;
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_nlink),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNs + status.st_mtim.tv_nsec,
          static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNs + status.st_ctim.tv_nsec};
}

}  // namespace

HeldFile::HeldFile(const std::string& path) : path_(path) {
  std::string what;
  if (KindOf(path, what) != FileKind::kRegular) return;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat64 status {};
  if (descriptor < 0) return;
  if (StatusOf(descriptor, status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return;
  }
  handle_ = descriptor;
  stamp_ = StampOf(status);
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// A link or a rename of the file changes its change time, so a copy renamed away and back
// shows too.
bool HeldFile::Changed() const {
  if (handle_ < 0) return false;
  struct stat64 held {};
  struct stat64 named {};
  if (StatusOf(static_cast<int>(handle_), held) != 0 || StatusOf(path_.c_str(), named) != 0) {
    return true;
  }
  const Stamp now = StampOf(named);
  return !(StampOf(held) == stamp_) || now.volume != stamp_.volume || now.index != stamp_.index;
}

std::string SelfPath() {
  char path[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return "";
  return {path, static_cast<std::size_t>(size)};
}

std::string AbsolutePath(const std::string& path) {
  char* absolute = realpath(path.c_str(), nullptr);
  if (absolute == nullptr) return path;
  std::string result = absolute;
  std::free(absolute);
  return result;
}

}  // namespace qor::host
