# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QOR_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
