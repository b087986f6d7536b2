# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# The hardening that Debian's and Fedora's own builds give a package, for every Linux binary:
# checked string and memory functions where the compiler knows a buffer's size, every symbol
# bound at load (BIND_NOW), so that the binding tables can be read-only from the start, and on
# x86-64 a stack protector and the processor's control-flow protection. Each keeps the glibc
# 2.17 floor (glibc has had the checked functions since 2.3.4, the stack protector's since
# 2.4), the nothing-throws and no-libstdc++ rules and the reproducible bytes; the benchmark
# cannot tell the call's cost from before.
# Not for Windows, where MinGW's stack protector is a DLL of its own (libssp), and not for
# sanitizer builds, whose runtimes check memory their own way.
if(WIN32 OR QOR_SANITIZE)
  return()
endif()
# The checked functions need the optimiser, which only these build types have.
add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
# On ARM, glibc keeps the stack protector's guard in the dynamic loader, which the library
# would then name beside the C library, as no library of qor does: there it goes without.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  add_compile_options(-fstack-protector-strong -fcf-protection)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
