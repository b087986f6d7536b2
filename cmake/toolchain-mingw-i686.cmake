# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_PROCESSOR X86)
set(QOR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
