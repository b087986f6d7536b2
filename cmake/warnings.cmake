# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Warnings for the project's own targets only; link it PRIVATE so they never reach a consumer.
# They are errors only where the project picks the compiler (its presets, and so CI), through
# CMake's own CMAKE_COMPILE_WARNING_AS_ERROR: another compiler's new warning must not break a
# user's or packager's build.
add_library(qor_warnings INTERFACE)
target_compile_options(qor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  # GCC's notes on ARM that passing some types by value changed in GCC 7.1: nothing of that
  # kind crosses the library's boundary, which is one char pointer each way.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>)
