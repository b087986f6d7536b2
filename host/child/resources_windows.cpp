// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>
#include <malloc.h>

#include <cstdlib>

#include "child/resources.h"

namespace qor::host {
namespace {

// msvcrt.dll's heap, which both this program and the DLL allocate from.
std::size_t HeapInUse() {
  std::size_t in_use = 0;
  _HEAPINFO entry{};
  entry._pentry = nullptr;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) in_use += entry._size;
  }
  return in_use;
}

// Handle values are multiples of four.
std::size_t NextHandle() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) std::abort();
  CloseHandle(event);
  return reinterpret_cast<std::size_t>(event) / 4;
}

// A process has 1,088 TLS slots and a few thousand FLS slots; a library that keeps one per
// load ends its host after that many loads.
std::size_t NextTlsSlot() {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) std::abort();
  TlsFree(slot);
  return slot;
}

std::size_t NextFlsSlot() {
  const DWORD slot = FlsAlloc(nullptr);
  if (slot == FLS_OUT_OF_INDEXES) std::abort();
  FlsFree(slot);
  return slot;
}

}  // namespace

const std::vector<Resource>& Resources() {
  static const std::vector<Resource> resources{
      {"heap in use (bytes)", "heap", "bytes", HeapInUse},
      {"next handle", "handles", "index", NextHandle},
      {"next TLS slot", "tls_slots", "index", NextTlsSlot},
      {"next FLS slot", "fls_slots", "index", NextFlsSlot}};
  return resources;
}

}  // namespace qor::host
