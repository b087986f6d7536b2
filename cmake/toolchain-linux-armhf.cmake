# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# 32-bit ARM with the hard-float calling convention: Debian armhf, Raspberry Pi OS 32-bit.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(QOR_CROSS_TRIPLET arm-linux-gnueabihf)
set(QOR_QEMU qemu-arm)
set(QOR_PACKAGE_ARCH linux-armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
