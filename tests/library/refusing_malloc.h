// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A malloc that can be told to refuse, for a link made with -Wl,--wrap=malloc: every call to
// malloc from the objects and static archives of that link comes here, those of a statically
// linked C++ runtime included, so the failure lies beneath operator new as a real one does.
#pragma once

#include <cstddef>

namespace qor::test {

void RefuseHeap(bool refuse);

// The size of the latest request, refused or not.
std::size_t LastRequest();

}  // namespace qor::test
