// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The system on Linux: the kernel, the distribution, the processor and glibc.
#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#  include <gnu/libc-version.h>
#endif

#include "system.h"

namespace qor::host {
namespace {

// The first line of `file` that starts with `key`, its value after the colon or equals sign.
std::string FileValue(const char* file, const char* key) {
  std::FILE* stream = OpenFile(file);
  if (stream == nullptr) return "";
  char line[512];
  std::string value;
  const std::size_t key_size = std::strlen(key);
  while (value.empty() && std::fgets(line, sizeof line, stream) != nullptr) {
    if (std::strncmp(line, key, key_size) != 0) continue;
    const char* at = line + key_size;
    while (*at == ' ' || *at == '\t' || *at == ':' || *at == '=' || *at == '"') ++at;
    value = at;
    while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
  }
  (void)std::fclose(stream);
  return value;
}

}  // namespace

std::string SystemDescription() {
  struct utsname name {};
  std::string text = uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Linux";
  const std::string distribution = FileValue("/etc/os-release", "PRETTY_NAME");
  if (!distribution.empty()) text += ", " + distribution;
  return text;
}

std::string ProcessorDescription() {
  struct utsname name {};
  std::string text = uname(&name) == 0 ? name.machine : "unknown";
  std::string model = FileValue("/proc/cpuinfo", "model name");
  if (model.empty()) model = FileValue("/proc/cpuinfo", "Processor");
  if (!model.empty()) text += ", " + model;
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 0) text += ", " + std::to_string(count) + " online";
  return text;
}

std::string CLibraryVersion() {
#if defined(__GLIBC__)
  return gnu_get_libc_version();
#else
  return "unknown (not glibc)";
#endif
}

std::string MissingImport(const std::vector<Import>&, std::size_t*) { return ""; }

Found FindVersioned(const Import& import) {
  // Only a library that this program has loaded already: loading another would run its code.
  void* library = dlopen(import.library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return Found::kUnknown;
  const bool found = dlvsym(library, import.function.c_str(), import.version.c_str()) != nullptr;
  (void)dlclose(library);
  return found ? Found::kYes : Found::kNo;
}

}  // namespace qor::host
