# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# The suite's skip pattern, as CTest applies it: a test that says "skipped: " at the start of
# a line is skipped, and one that fails while a line of its quotes those words still fails,
# which a pattern that matches anywhere (planted here) turns into a skip.
# Usage: cmake -DPATTERN=... -DWORK_DIR=... -P check_skip_pattern.cmake

# The two tests under `pattern`, in a CTest tree of their own: how CTest reports each.
function(run_under pattern skips fails)
  set(dir ${WORK_DIR}/${skips})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  string(REPLACE "\n" "\\n" escaped "${pattern}")
  file(WRITE ${dir}/fail.cmake
    "message(\"FAILED: a finding that quotes the line: echo skipped: no tool\")\n"
    "message(FATAL_ERROR \"a failure\")\n")
  file(WRITE ${dir}/CTestTestfile.cmake
    "add_test(skips ${CMAKE_COMMAND} -E echo \"skipped: no such tool here\")\n"
    "add_test(fails ${CMAKE_COMMAND} -P ${dir}/fail.cmake)\n"
    "set_tests_properties(skips fails PROPERTIES SKIP_REGULAR_EXPRESSION \"${escaped}\")\n")
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  string(REGEX MATCH "skips [.]+ *[*]*([A-Za-z]+)" ignored "${out}")
  set(${skips} ${CMAKE_MATCH_1} PARENT_SCOPE)
  string(REGEX MATCH "fails [.]+ *[*]*([A-Za-z]+)" ignored "${out}")
  set(${fails} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

run_under("${PATTERN}" skips fails)
message(STATUS "the suite's pattern: a skip is ${skips}, a failure that quotes it ${fails}")
if(NOT skips STREQUAL "Skipped" OR NOT fails STREQUAL "Failed")
  message(FATAL_ERROR "expected Skipped and Failed")
endif()
run_under("skipped: " planted_skips planted_fails)
message(STATUS "planted, a pattern that matches anywhere: the failure is ${planted_fails}")
if(NOT planted_fails STREQUAL "Skipped")
  message(FATAL_ERROR "the planted pattern should have turned the failure into a skip")
endif()
