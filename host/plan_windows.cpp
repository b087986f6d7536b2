// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Windows has no checks of its own: a thread cannot be cancelled there.
#include "plan.h"

namespace qor::host {

void PlanSystemChecks(std::vector<PlannedStep>& /*steps*/, long long /*patience_ms*/) {}

}  // namespace qor::host
