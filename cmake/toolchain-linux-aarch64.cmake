# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# 64-bit ARM Linux.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QOR_CROSS_TRIPLET aarch64-linux-gnu)
set(QOR_QEMU qemu-aarch64)
set(QOR_PACKAGE_ARCH linux-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
