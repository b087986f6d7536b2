# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Runs the Linux qor-call's shell script as if ROOT were the machine's root folder: a program
# that can run there goes through the emulator, if any, and must answer; one that cannot must
# be named with the archive that fits (EXPECT matches either). A ROOT that this machine lacks
# (a sysroot that was not installed) skips the case.
# Usage: cmake -DSCRIPT=... -DROOT=... [-DEMULATOR=...] -DEXPECT=... -P check_script.cmake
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
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected: ${EXPECT}")
endif()
