// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "qor.h"

#include "call.h"
#include "pause.h"

extern "C" char* QOR_Function(const char* command) { return qor::Call(command, qor::PauseThread); }
