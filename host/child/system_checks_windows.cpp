// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Windows has no checks of its own: a thread cannot be cancelled there.
#include "child/child.h"

namespace qor::host {

int SystemChecks(const ToParent&, Function) { return 0; }

}  // namespace qor::host
