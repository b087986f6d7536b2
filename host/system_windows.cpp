// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The system on Windows: its real version, Wine's if it is Wine, the processor, and the
// functions that it has.
#include <windows.h>

#include <string>
#include <vector>

#include "shared/ntdll_windows.h"
#include "shared/utf16_windows.h"
#include "system.h"

namespace qor::host {

std::string SystemDescription() {
  // GetVersionEx answers a program without a compatibility manifest with Windows 8's
  // version; the kernel's own call tells the truth.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const auto get_version = FromNtdll<GetVersion>("RtlGetVersion");
  std::string text = "Windows";
  if (get_version != nullptr && get_version(&version) == 0) {
    const bool eleven = version.dwMajorVersion == 10 && version.dwBuildNumber >= 22000;
    text += eleven ? " 11" : "";
    text += " (version " + std::to_string(version.dwMajorVersion) + "." +
            std::to_string(version.dwMinorVersion) + ", build " +
            std::to_string(version.dwBuildNumber) + ")";
  }
  if (const char* wine = WineVersion(); wine != nullptr) {
    text += ", under Wine " + std::string(wine);
  }
  return text;
}

std::string ProcessorDescription() {
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  std::string text;
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      text = "x64";
      break;
    case PROCESSOR_ARCHITECTURE_INTEL:
      text = "x86";
      break;
    case PROCESSOR_ARCHITECTURE_ARM64:
      text = "ARM64";
      break;
    default:
      text = "architecture " + std::to_string(system.wProcessorArchitecture);
      break;
  }
  wchar_t name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, LR"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)",
                   L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS) {
    text += ", " + Narrow(name);
  }
  text += ", " + std::to_string(system.dwNumberOfProcessors) + " logical";
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    text += "; this 32-bit program runs under WOW64";
  }
  return text;
}

std::string CLibraryVersion() { return "msvcrt.dll"; }

Found FindVersioned(const Import&) { return Found::kUnknown; }

std::string MissingImport(const std::vector<Import>& imports, std::size_t* which) {
  for (const Import& import : imports) {
    HMODULE library = GetModuleHandleW(Widen(import.library).c_str());
    // An import by ordinal is looked up by its ordinal, as the loader binds it: GetProcAddress
    // takes an ordinal as the value of its name's pointer.
    const char* name = import.ordinal != 0
                           ? MAKEINTRESOURCEA(import.ordinal)  // NOLINT(performance-no-int-to-ptr)
                           : import.function.c_str();
    if (library == nullptr || GetProcAddress(library, name) != nullptr) continue;
    if (which != nullptr) *which = static_cast<std::size_t>(&import - imports.data());
    return "it imports " + NameOf(import) + " from " + import.library +
           ", which this Windows does not have";
  }
  return "";
}

}  // namespace qor::host
