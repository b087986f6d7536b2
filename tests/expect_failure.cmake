# Passes when a program fails as it should: a non-zero exit and a message matching EXPECT.
# Usage: cmake [-DEMULATOR=...] -DPROGRAM=... -DARGS=... -DEXPECT=... -P expect_failure.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${rc}: ${err}${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "expected a non-zero exit")
endif()
if(NOT "${err}${out}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected a message matching: ${EXPECT}")
endif()
