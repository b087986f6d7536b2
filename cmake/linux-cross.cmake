# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Shared part of the ARM Linux toolchain files: QOR_CROSS_TRIPLET names Debian's cross
# compiler, QOR_CROSS_FLAGS the ABI's flags, QOR_QEMU the qemu-user program that runs the
# target's programs here, against Debian's sysroot for the triplet.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${QOR_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QOR_CROSS_TRIPLET}-g++ REQUIRED)
set(CMAKE_C_FLAGS_INIT "${QOR_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QOR_CROSS_FLAGS}")

set(QOR_CROSS_SYSROOT /usr/${QOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QOR_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QOR_QEMU_PROGRAM NAMES ${QOR_QEMU})
if(QOR_QEMU_PROGRAM)
  # -L: the target's loader and libraries come from the sysroot, as on the device.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QOR_QEMU_PROGRAM} -L ${QOR_CROSS_SYSROOT})
endif()
