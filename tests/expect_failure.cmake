# Passes when a program fails as it should: a non-zero exit and a message matching EXPECT.
# With OUTPUT, the program's standard output goes to that file (/dev/full: a failing write).
# Usage: cmake [-DEMULATOR=...] -DPROGRAM=... -DARGS=... -DEXPECT=... [-DOUTPUT=...]
#        -P expect_failure.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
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
if(NOT "${err}${out}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected a message matching: ${EXPECT}")
endif()
