# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Passes when a program fails as it should: a non-zero exit and a message matching EXPECT.
# With OUTPUT, the program's standard output goes to that file (/dev/full: a failing write).
# With NEEDS, a file that another build makes: without it, the case is skipped.
# EMULATOR and ARGS are lists separated by "|".
# Usage: cmake [-DEMULATOR=...] -DPROGRAM=... -DARGS=... -DEXPECT=... [-DOUTPUT=...]
#        [-DNEEDS=...] -P expect_failure.cmake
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
# The report wraps its long lines, so the words of one line may run on to the next; EXPECT
# matches the text as it is, or with each break and indentation made one space.
string(REGEX REPLACE "\r?\n +" " " folded "${err}${out}")
if(NOT "${err}${out}" MATCHES "${EXPECT}" AND NOT folded MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected a message matching: ${EXPECT}")
endif()
