# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# NI Linux Real-Time on ARM (CompactRIO, myRIO): ARMv7-A with VFPv3 and the soft-float calling
# convention, as NI's own arm-nilrt-linux-gnueabi toolchain builds.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(QOR_CROSS_TRIPLET arm-linux-gnueabi)
set(QOR_CROSS_FLAGS "-march=armv7-a -mfpu=vfpv3 -mfloat-abi=softfp")
set(QOR_QEMU qemu-arm)
set(QOR_PACKAGE_ARCH linux-armv7-softfp)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
