# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# run(COMMAND [ARGS...] [WORKING_DIRECTORY DIR]): runs a command for a test script and stops
# the script, showing what the command printed, when it fails; its standard output is left in
# `output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
