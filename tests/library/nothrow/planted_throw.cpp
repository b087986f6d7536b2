// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Stands for a throw planted in the library's code, which the no-throw check must report.
#include <stdexcept>

int RefuseNegative(int wait) {
  if (wait < 0) throw std::out_of_range("negative wait");
  return wait;
}
