# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Passes when a program fails as it should: a non-zero exit and a message matching EXPECT.
# With OUTPUT, the program's standard output goes to that file (/dev/full: a failing write).
# With NEEDS, a file that another build makes: without it, the case is skipped. With STATUS,
# the exit status must be that one. With NEVER, the output must not match it.
# EMULATOR and ARGS are lists separated by "|".
# Usage: cmake [-DEMULATOR=...] -DPROGRAM=... -DARGS=... -DEXPECT=... [-DOUTPUT=...]
#        [-DNEEDS=...] [-DSTATUS=...] [-DNEVER=...] -P expect_failure.cmake
if(NEEDS AND NOT EXISTS "${NEEDS}")
  message("skipped: needs ${NEEDS}, which this run did not build (script/test with its preset)")
  return()
endif()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" ARGS "${ARGS}")
if(OUTPUT)
  set(output OUTPUT_FILE ${OUTPUT})
else()
  set(output OUTPUT_VARIABLE out)
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE rc ${output} ERROR_VARIABLE err)
message(STATUS "exit ${rc}: ${err}${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "expected a non-zero exit")
endif()
if(STATUS AND NOT rc EQUAL STATUS)
  message(FATAL_ERROR "expected exit status ${STATUS}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/report_text.cmake)
qor_report_matches("${err}${out}" "${EXPECT}" matched)
if(NOT matched)
  message(FATAL_ERROR "expected a message matching: ${EXPECT}")
endif()
if(NEVER AND "${err}${out}" MATCHES "${NEVER}")
  message(FATAL_ERROR "expected no message matching: ${NEVER}")
endif()
