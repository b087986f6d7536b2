# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Runs the Linux qor-call's shell script as if ROOT were the machine's root folder: a program
# that can run there goes through the emulator, if any, and must answer and exit 0; one that
# cannot must be named with the archive that fits, and the script exit 1 (EXPECT matches
# either, and STATUS is the status). A ROOT that this machine lacks (a sysroot that was not
# installed) skips the case.
# Usage: cmake -DSCRIPT=... -DROOT=... [-DEMULATOR=...] -DEXPECT=... -DSTATUS=... -P check_script.cmake
if(NOT IS_DIRECTORY ${ROOT})
  message("skipped: no ${ROOT} here (script/bootstrap arm installs the ARM sysroots)")
  return()
endif()
string(REPLACE "|" " " emulator "${EMULATOR}")
if(ROOT STREQUAL "/")
  set(ROOT "")
endif()
execute_process(COMMAND env QOR_CALL_ROOT=${ROOT} "QOR_CALL_EMULATOR=${emulator}"
  sh ${SCRIPT} wait=5 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${rc}:\n${out}${err}")
if(NOT "${rc}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "expected exit status ${STATUS}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected: ${EXPECT}")
endif()
