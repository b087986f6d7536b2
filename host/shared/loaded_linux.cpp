// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The libraries that this process has loaded, on Linux, as the dynamic loader lists them.
#include <link.h>

#include <cstddef>

#include "shared/loaded.h"

namespace qor::host {

std::string LoadedFile(const std::string& name) {
  struct Search {
    const std::string& name;
    std::string file;
  } search{name, ""};
  (void)dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& wanted = *static_cast<Search*>(data);
        const std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const std::size_t slash = file.rfind('/');
        if (file.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                         wanted.name) != 0) {
          return 0;
        }
        wanted.file = file;
        return 1;
      },
      &search);
  return search.file;
}

}  // namespace qor::host
