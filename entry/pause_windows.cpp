// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include "pause.h"

namespace qor {

void PauseThread(std::int32_t wait) {
  // A negative count would turn into a huge DWORD, and -1 is INFINITE.
  Sleep(wait < 0 ? 0 : static_cast<DWORD>(wait));
}

}  // namespace qor
