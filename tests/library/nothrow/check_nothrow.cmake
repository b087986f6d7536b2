# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Fails if any of the objects refers to the C++ runtime's throwing machinery: the throw and
# rethrow themselves, the exception's allocation, the unwinder's raise, the runtime's
# std::__throw_* helpers, the throwing (and the nothrow, which is built on it) operator new and
# new[], or anything of the growable string. Mangled names are matched, so that
# std::string_view (17basic_string_view) is not taken for std::string (12basic_string).
# Usage: cmake -DNM=... -DOBJECTS=a.o|b.o|... -P check_nothrow.cmake

set(machinery __cxa_throw __cxa_rethrow __cxa_allocate_exception _Unwind_RaiseException
  _Unwind_Resume_or_Rethrow __throw_ "_Zn[wa][jmy]" 12basic_string "_ZNK?Ss")
list(JOIN machinery "|" pattern)

string(REPLACE "|" ";" objects "${OBJECTS}")
list(FILTER objects EXCLUDE REGEX "\\.res$")
if(NOT objects)
  message(FATAL_ERROR "no objects to check")
endif()
set(found "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    if(name MATCHES "${pattern}")
      get_filename_component(file ${object} NAME)
      string(APPEND found "\n  ${file}: ${name}")
    endif()
  endforeach()
endforeach()
list(LENGTH objects count)
if(found)
  message(FATAL_ERROR "refers to the throwing machinery:${found}")
endif()
message(STATUS "${count} objects, none refers to the throwing machinery")
