# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Fails unless the built library's dynamic symbol table defines QOR_Function and nothing
# else, and (for a Windows DLL) unless it imports from nothing but KERNEL32 and msvcrt, and
# not TlsAlloc.
# A DLL must also carry its version resource, with the project's version. A Linux library
# must need no symbol version above the floor (FLOOR: GLIBC_x|GLIBCXX_y|CXXABI_z), no library
# but those named (NEEDED: libc.so.6|...), and with FLOAT_ABI=softfp be ARMv7 code that passes
# floating-point arguments in integer registers.
# With PROGRAM=ON, LIBRARY is qor-call instead: it exports nothing that is checked, and a
# Windows one may import from Windows' own DLLs, but from nothing that a clean machine lacks.
# Either Windows binary imports only functions of the list in IMPORTS, which Windows 7 has.
# Usage: cmake -DLIBRARY=... -DTOOL=nm|objdump -DTOOL_PATH=... [-DFORMAT=... -DVERSION=...]
#        [-DIMPORTS=...] [-DREADELF=... -DFLOOR=... -DNEEDED=... -DFLOAT_ABI=softfp]
#        [-DPROGRAM=ON] -P check_exports.cmake

if(TOOL STREQUAL "nm")
  execute_process(COMMAND ${TOOL_PATH} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(exports "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
  message(STATUS "defined dynamic symbols: ${exports}")
  if(NOT PROGRAM AND NOT exports STREQUAL "QOR_Function")
    message(FATAL_ERROR "expected exactly QOR_Function, found: ${exports}")
  endif()

  execute_process(COMMAND ${READELF} -d -V -A ${LIBRARY} OUTPUT_VARIABLE elf RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "Name: [A-Z]+_[0-9.]+" needed "${elf}")
  list(TRANSFORM needed REPLACE "Name: " "")
  string(REPLACE "|" ";" floor "${FLOOR}")
  foreach(limit IN LISTS floor)
    string(REGEX MATCH "^[A-Z]+" family "${limit}")
    string(REGEX REPLACE "^[A-Z]+_" "" highest_allowed "${limit}")
    set(highest 0)
    foreach(version IN LISTS needed)
      if(version MATCHES "^${family}_([0-9.]+)$" AND CMAKE_MATCH_1 VERSION_GREATER highest)
        set(highest ${CMAKE_MATCH_1})
      endif()
    endforeach()
    message(STATUS "highest ${family} needed: ${highest} (floor ${highest_allowed})")
    if(highest VERSION_GREATER highest_allowed)
      message(FATAL_ERROR "needs ${family}_${highest}, above the floor ${limit}")
    endif()
  endforeach()
  if(NEEDED)
    # readelf puts each name in square brackets, which would hold a CMake list together.
    string(REPLACE "[" " " dynamic "${elf}")
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*library:  [A-Za-z0-9_.+-]+" libraries "${dynamic}")
    list(TRANSFORM libraries REPLACE ".* " "")
    message(STATUS "needs: ${libraries}")
    string(REPLACE "|" ";" allowed "${NEEDED}")
    foreach(library IN LISTS libraries)
      list(FIND allowed "${library}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "needs ${library}, beyond ${allowed}")
      endif()
    endforeach()
  endif()
  if(FLOAT_ABI STREQUAL "softfp")
    if(NOT elf MATCHES "Tag_CPU_arch: v7\n" OR elf MATCHES "Tag_ABI_VFP_args")
      message(FATAL_ERROR "not ARMv7 with the soft-float calling convention:\n${elf}")
    endif()
    message(STATUS "ARMv7, soft-float calling convention")
  endif()
else()
  execute_process(COMMAND ${TOOL_PATH} -p ${LIBRARY}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  if(NOT out MATCHES "file format pei-${FORMAT}")
    message(FATAL_ERROR "not a pei-${FORMAT} image")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${out}")
  list(TRANSFORM dlls REPLACE "DLL Name: " "")
  message(STATUS "imports from: ${dlls}")
  list(SORT dlls)

  # Each DLL's imports follow its name, one "vma hint name" row each, up to a blank line.
  file(STRINGS ${IMPORTS} known REGEX "^[^#]")
  string(REPLACE "\n" ";" rows "${out}")
  set(dll "")
  set(unknown "")
  set(count 0)
  foreach(row IN LISTS rows)
    if(row MATCHES "DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
    elseif(row STREQUAL "")
      set(dll "")
    elseif(dll AND row MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)$")
      math(EXPR count "${count} + 1")
      list(FIND known "${dll} ${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        list(APPEND unknown "${dll} ${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(unknown)
    list(JOIN unknown "\n  " unknown)
    message(FATAL_ERROR "imports what is not known to be on Windows 7:\n  ${unknown}\n"
      "Check each one's oldest Windows in Microsoft's documentation, and add it to ${IMPORTS} "
      "only if that is Windows 7 or older.")
  endif()
  message(STATUS "all ${count} imports are on Windows 7")
  if(PROGRAM)
    foreach(dll IN LISTS dlls)
      string(TOLOWER "${dll}" dll)
      if(NOT dll MATCHES "^(kernel32|msvcrt|advapi32|version|user32|ntdll)\\.dll$")
        message(FATAL_ERROR "imports from ${dll}, which is not one of Windows' own DLLs")
      endif()
    endforeach()
    return()
  endif()
  if(NOT dlls STREQUAL "KERNEL32.dll;msvcrt.dll")
    message(FATAL_ERROR "expected imports from KERNEL32.dll and msvcrt.dll only, found: ${dlls}")
  endif()
  # winpthreads takes a TLS slot in every load and keeps it; it is the only part of the runtime
  # that asks for one, so an import of TlsAlloc means it is linked in again.
  if(out MATCHES "[ \t]TlsAlloc\n")
    message(FATAL_ERROR "imports TlsAlloc: winpthreads is linked into the DLL")
  endif()
  message(STATUS "takes no TLS slot of its own")
  # The export table lists one "[ordinal] name" row per exported name.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${out}")
  string(REGEX MATCHALL "\\] [^\n]+" names "${CMAKE_MATCH_1}")
  list(TRANSFORM names REPLACE "^\\] " "")
  message(STATUS "exports: ${names}")
  if(NOT names STREQUAL "QOR_Function")
    message(FATAL_ERROR "expected exactly the export QOR_Function, found: ${names}")
  endif()

  # The version resource's keys and values are UTF-16 strings, each followed by its value.
  file(STRINGS ${LIBRARY} resource_strings ENCODING UTF-16LE LENGTH_MINIMUM 3)
  string(JOIN "|" resource ${resource_strings})
  foreach(entry "FileVersion|${VERSION}" "ProductVersion|${VERSION}" "ProductName|qor"
      "FileDescription|qor" "LegalCopyright|Copyright")
    string(FIND "|${resource}" "|${entry}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the version resource lacks ${entry}")
    endif()
  endforeach()
  message(STATUS "version resource: ${VERSION}")
endif()
