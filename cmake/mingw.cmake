# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Shared part of the MinGW-w64 toolchain files; QOR_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)

# Debian ships a win32 and a posix threading flavour; either builds qor, posix is preferred.
find_program(CMAKE_C_COMPILER NAMES ${QOR_MINGW_TRIPLET}-gcc-posix ${QOR_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QOR_MINGW_TRIPLET}-g++-posix ${QOR_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QOR_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's own runtimes (libstdc++, libgcc, winpthread) into every binary, so the
# DLL is one file that loads on a clean Windows machine, importing only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
