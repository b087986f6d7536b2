# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Passes when a program does what it should: exit status 0, and an output (standard error,
# then standard output, as CTest's own pattern reads them; its line breaks as "\n", whatever
# the system) that matches EXPECT. A pattern alone would let a
# program pass that prints the line and then fails. With NEVER, the output must not match it.
# EMULATOR and ARGS are lists separated by "|".
# Usage: cmake [-DEMULATOR=...] -DPROGRAM=... [-DARGS=...] -DEXPECT=... [-DNEVER=...]
#        -P expect_success.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${rc}: ${err}${out}")
string(REPLACE "\r\n" "\n" out "${err}${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "expected exit status 0")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected an output matching: ${EXPECT}")
endif()
if(NEVER AND out MATCHES "${NEVER}")
  message(FATAL_ERROR "expected no output matching: ${NEVER}")
endif()
