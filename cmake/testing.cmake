# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# How the project's tests are declared, for every folder that has some.
include(GoogleTest)
# The Python checks are listed as skipped where there is no Python (qor_add_script_test).
find_package(Python3 COMPONENTS Interpreter QUIET)

# Every test name starts with this, so that the suites of several builds can run as one.
set(QOR_TEST_PREFIX "" CACHE STRING "Prefix of every test name")

# What a test prints to be reported as skipped: a line that begins so, never the words inside
# another line, such as a failure that quotes them.
set(QOR_SKIPPED "(^|\n)skipped: ")

# Every test here takes seconds at most, so a minute reports a hang quickly; a test that needs
# longer says so itself.
set(QOR_TEST_TIMEOUT 60)
set(QOR_TEST_PROPERTIES LABELS unit TIMEOUT ${QOR_TEST_TIMEOUT})

# The emulator as one argument of a CMake script, whatever arguments of its own it has
# (qemu-arm -L SYSROOT); the scripts split it again at "|".
string(REPLACE ";" "|" QOR_EMULATOR_ARG "${CMAKE_CROSSCOMPILING_EMULATOR}")

# Under Wine, one prefix serves the whole run: created before the first test, its server
# stopped after the last. qemu-user needs nothing of the kind.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME ${QOR_TEST_PREFIX}emulator_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init)
  add_test(NAME ${QOR_TEST_PREFIX}emulator_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(${QOR_TEST_PREFIX}emulator_start PROPERTIES
    FIXTURES_SETUP ${QOR_TEST_PREFIX}emulator)
  set_tests_properties(${QOR_TEST_PREFIX}emulator_stop PROPERTIES
    FIXTURES_CLEANUP ${QOR_TEST_PREFIX}emulator)
  list(APPEND QOR_TEST_PROPERTIES FIXTURES_REQUIRED ${QOR_TEST_PREFIX}emulator)
endif()

# Under Wine, starting a process costs far more than the five seconds discovery allows by
# default; listing the tests when CTest runs also keeps the build itself free of Wine.
function(qor_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main qor_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${QOR_TEST_PREFIX}" PROPERTIES ${QOR_TEST_PROPERTIES})
  set_property(GLOBAL APPEND PROPERTY QOR_GTESTS ${name})
endfunction()

# A test that sets itself a time limit beyond the minute is long, and starts before the short
# ones: CTest starts the costliest first, and a limit that fits a test's work stands for its
# cost until CTest has measured it, as on a fresh machine. Started last instead, a long test
# would run alone at the end while the other processors idle.
function(qor_long_test test limit)
  if(limit GREATER QOR_TEST_TIMEOUT)
    set_tests_properties(${test} PROPERTIES COST ${limit})
  endif()
endfunction()

# Tests that are whole programs rather than GoogleTest suites. Each names itself to what it
# starts, so that a process that outlives the run says whose it was (script/outlived.py).
function(qor_add_test name)
  add_test(NAME ${QOR_TEST_PREFIX}${name} ${ARGN})
  set_tests_properties(${QOR_TEST_PREFIX}${name} PROPERTIES ${QOR_TEST_PROPERTIES}
    ENVIRONMENT_MODIFICATION "QOR_TEST=set:${QOR_TEST_PREFIX}${name}")
endfunction()

# A test that is a script of this machine's rather than a program of the target: a Python
# check (.py) with the suite's shared module on its path, or a CMake script (.cmake), whose
# ARGS are its -D definitions. It runs the target's programs through the emulator itself,
# given QOR_EMULATOR_ARG, so CTest gives it none. A Python check that exits 77, and a CMake
# script that says "skipped: ", is reported as skipped.
#   qor_add_script_test(NAME SCRIPT [ARGS...] [LABELS label...] [TIMEOUT seconds]
#     [WORKING_DIRECTORY dir] [ENVIRONMENT name=value...] [FIXTURES_REQUIRED fixture...]
#     [FIXTURES_SETUP fixture...])
function(qor_add_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 script "" "TIMEOUT;WORKING_DIRECTORY"
    "LABELS;ENVIRONMENT;FIXTURES_REQUIRED;FIXTURES_SETUP")
  if(NOT IS_ABSOLUTE "${script}")
    set(script ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  endif()
  if(script MATCHES "\\.py$" AND NOT Python3_Interpreter_FOUND)
    qor_skip_test(${name} "needs Python 3 (script/bootstrap installs it)")
    return()
  elseif(script MATCHES "\\.py$")
    set(command ${Python3_EXECUTABLE} ${script} ${script_UNPARSED_ARGUMENTS})
    set(skip SKIP_RETURN_CODE 77)
  else()
    set(command ${CMAKE_COMMAND} ${script_UNPARSED_ARGUMENTS} -P ${script})
    set(skip SKIP_REGULAR_EXPRESSION "${QOR_SKIPPED}")
  endif()
  if(script_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY ${script_WORKING_DIRECTORY})
  endif()
  set(test ${QOR_TEST_PREFIX}${name})
  qor_add_test(${name} COMMAND ${command} ${directory})
  # A Python check keeps within its own limit (qortest.run).
  set(limit ${QOR_TEST_TIMEOUT})
  if(script_TIMEOUT)
    set(limit ${script_TIMEOUT})
  endif()
  set(environment PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/support
    QOR_TEST_TIMEOUT=${limit} ${script_ENVIRONMENT})
  set_tests_properties(${test} PROPERTIES CROSSCOMPILING_EMULATOR "" ${skip}
    ENVIRONMENT "${environment}")
  if(script_LABELS)
    set_tests_properties(${test} PROPERTIES LABELS "${script_LABELS}")
  endif()
  if(script_TIMEOUT)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${script_TIMEOUT})
    qor_long_test(${test} ${script_TIMEOUT})
  endif()
  if(script_FIXTURES_REQUIRED)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${script_FIXTURES_REQUIRED})
  endif()
  if(script_FIXTURES_SETUP)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_SETUP ${script_FIXTURES_SETUP})
  endif()
endfunction()

# A test that can run on this target, but not now (a tool that is not installed yet), is still
# listed, reported as skipped with its reason.
function(qor_skip_test name reason)
  add_test(NAME ${QOR_TEST_PREFIX}${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${QOR_TEST_PREFIX}${name} PROPERTIES
    SKIP_REGULAR_EXPRESSION "${QOR_SKIPPED}" LABELS unit TIMEOUT ${QOR_TEST_TIMEOUT})
endfunction()
