# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# CTest names each case of a parameterised test by how GoogleTest prints its parameter. A
# parameter printed as its bytes carries pointers, which move from run to run, and then
# `ctest -R` and `--rerun-failed` cannot name a case. Fails unless every program lists the same
# names twice; two runs of a position-independent program load it at two addresses.
# Usage: cmake -DPROGRAMS=first|second|... -P check_test_names.cmake
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
set(failed "")
foreach(program IN LISTS PROGRAMS)
  foreach(run first second)
    execute_process(COMMAND ${program} --gtest_list_tests
      RESULT_VARIABLE rc OUTPUT_VARIABLE ${run} ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${program} --gtest_list_tests failed (${rc}): ${err}")
    endif()
  endforeach()
  get_filename_component(name ${program} NAME)
  if(first STREQUAL second)
    message(STATUS "${name}: the same names in both runs")
  else()
    string(REPLACE "\n" ";" first_lines "${first}")
    string(REPLACE "\n" ";" second_lines "${second}")
    list(REMOVE_ITEM first_lines ${second_lines})
    list(JOIN first_lines "\n  " moved)
    string(APPEND failed "${name}, whose names changed between two runs:\n  ${moved}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}Give each parameter a PrintTo that prints what it means.")
endif()
