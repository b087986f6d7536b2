// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The check's steps of POSIX's own: a waiting thread is cancelled, unless GCC's unwinder,
// without which glibc cancels no thread, cannot load; then the cancellation is not run, and
// said so.
#include "plan.h"
#include "shared/check_ids.h"

namespace qor::host {

void PlanSystemChecks(std::vector<PlannedStep>& steps, long long patience_ms) {
  PlannedStep unwinder;
  unwinder.step = Step::kUnwinder;
  unwinder.words = "a later load of GCC's unwinder (libgcc_s.so.1) beside it";
  unwinder.limit_ms = patience_ms;
  unwinder.ids = unwinder.required = {check_ids::kThreadsCancellation};
  steps.push_back(unwinder);
  PlannedStep cancel;
  cancel.step = Step::kCancel;
  cancel.words =
      "the cancellation of a thread in its call of wait=" + std::to_string(steps::kCancelledWait);
  cancel.limit_ms = steps::kCancelledWait + patience_ms;
  cancel.ids = {check_ids::kThreadsCancellation};
  steps.push_back(cancel);
}

}  // namespace qor::host
