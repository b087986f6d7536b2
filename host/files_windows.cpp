// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Files on Windows, through the wide API: what lies at a path, opening and reading it in
// 64 bits, and this program's own path.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/errors_windows.h"
#include "shared/utf16_windows.h"
#include "system.h"

namespace qor::host {

namespace {

// What an open handle is; `what` names anything but a file or a folder.
FileKind KindOfHandle(HANDLE handle, std::string& what) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(handle, &information)) {
        what = LastErrorText();
        return FileKind::kUnknown;
      }
      return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                            : FileKind::kRegular;
    }
    case FILE_TYPE_PIPE:
      what = "a pipe or a FIFO";
      return FileKind::kOther;
    case FILE_TYPE_CHAR:
      what = "a device, such as a console or a serial port";
      return FileKind::kOther;
    default:
      what = "neither a file nor a folder";
      return FileKind::kOther;
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileKind KindOf(const std::string& path, std::string& what) {
  // Opened for no access at all, which reads nothing; the flag lets a folder open too.
  HANDLE handle = CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
      return FileKind::kMissing;
    }
    // Wine's answer for a Unix socket, which no Windows path names.
    constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which MinGW lacks
    if (error == kNoSuchDevice) {
      what = "a socket or a device, which Windows cannot open as a file";
      return FileKind::kOther;
    }
    what = LastErrorText();
    return FileKind::kUnknown;
  }
  const FileKind kind = KindOfHandle(handle, what);
  CloseHandle(handle);
  return kind;
}

std::FILE* OpenFile(const std::string& path, std::string* error) {
  std::string what;
  const FileKind kind = KindOf(path, what);
  if (kind != FileKind::kRegular) {
    if (error != nullptr) *error = NotAFile(kind, what);
    return nullptr;
  }
  HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = LastErrorText();
    return nullptr;
  }
  // Told again from what is open, should the path have changed since.
  if (KindOfHandle(handle, what) != FileKind::kRegular) {
    if (error != nullptr) *error = "it is not a file";
    CloseHandle(handle);
    return nullptr;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    if (error != nullptr) *error = "the C runtime takes no more files";
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = "the C runtime takes no more files";
    _close(descriptor);
  }
  return file;
}

long long FileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime keeps the handle as a number
  auto* handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
  return size.QuadPart;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t size, unsigned char* out) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, file) == size;
}

namespace {

bool StampOf(HANDLE handle, HeldFile::Stamp& stamp) {
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(handle, &information) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  const auto wide = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  stamp = {
      information.dwVolumeSerialNumber, wide(information.nFileIndexHigh, information.nFileIndexLow),
      information.nNumberOfLinks,       wide(information.nFileSizeHigh, information.nFileSizeLow),
      basic.LastWriteTime.QuadPart,     basic.ChangeTime.QuadPart};
  return true;
}

HANDLE HandleOf(std::intptr_t held) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): kept as a number, as the C runtime keeps one
  return reinterpret_cast<HANDLE>(held);
}

}  // namespace

HeldFile::HeldFile(const std::string& path) : path_(path) {
  std::string what;
  if (KindOf(path, what) != FileKind::kRegular) return;
  // A file that another program has open for writing cannot be held against it, only
  // watched.
  const std::wstring wide = Widen(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return;
  if (KindOfHandle(handle, what) != FileKind::kRegular || !StampOf(handle, stamp_)) {
    CloseHandle(handle);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

HeldFile::~HeldFile() {
  if (handle_ != -1) CloseHandle(HandleOf(handle_));
}

// Under Wine a Linux program can still rename over the path; the rename then changes the
// change time of the file held, or the path names another.
bool HeldFile::Changed() const {
  if (handle_ == -1) return false;
  Stamp held;
  Stamp named;
  HANDLE handle = CreateFileW(Widen(path_).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  const bool known = StampOf(HandleOf(handle_), held) && StampOf(handle, named);
  CloseHandle(handle);
  return !known || !(held == stamp_) || named.volume != stamp_.volume ||
         named.index != stamp_.index;
}

std::string SelfPath() {
  // A path may be far longer than MAX_PATH; the size returned is the buffer's when it was cut.
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 32768) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) return Narrow({path.data(), size});
    path.resize(path.size() * 2);
  }
  return "";
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring absolute(needed, L'\0');
  const DWORD size = GetFullPathNameW(wide.c_str(), needed, absolute.data(), nullptr);
  if (size == 0 || size >= needed) return path;
  return Narrow({absolute.data(), size});
}
}  // namespace qor::host
