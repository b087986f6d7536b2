# Fails unless the built library's dynamic symbol table defines QOR_Function and nothing
# else, and (for a Windows DLL) unless it imports from nothing but KERNEL32 and msvcrt.
# A DLL must also carry its version resource, with the project's version.
# Usage: cmake -DLIBRARY=... -DTOOL=nm|objdump -DTOOL_PATH=... [-DFORMAT=... -DVERSION=...]
#        -P check_exports.cmake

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
  if(NOT exports STREQUAL "QOR_Function")
    message(FATAL_ERROR "expected exactly QOR_Function, found: ${exports}")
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
  if(NOT dlls STREQUAL "KERNEL32.dll;msvcrt.dll")
    message(FATAL_ERROR "expected imports from KERNEL32.dll and msvcrt.dll only, found: ${dlls}")
  endif()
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
