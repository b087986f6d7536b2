# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# How the project's tests are declared, for every folder that has some.
include(GoogleTest)

# Every test name starts with this, so that the suites of several builds can run as one.
set(QOR_TEST_PREFIX "" CACHE STRING "Prefix of every test name")

# Every test here takes seconds at most, so a minute reports a hang quickly; a test that needs
# longer says so itself.
set(QOR_TEST_PROPERTIES LABELS unit TIMEOUT 60)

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

# Tests that are whole programs rather than GoogleTest suites.
function(qor_add_test name)
  add_test(NAME ${QOR_TEST_PREFIX}${name} ${ARGN})
  set_tests_properties(${QOR_TEST_PREFIX}${name} PROPERTIES ${QOR_TEST_PROPERTIES})
endfunction()

# A test that cannot run on this target is still listed, reported as skipped with its reason.
function(qor_skip_test name reason)
  add_test(NAME ${QOR_TEST_PREFIX}${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${QOR_TEST_PREFIX}${name} PROPERTIES
    SKIP_REGULAR_EXPRESSION "skipped: " LABELS unit TIMEOUT 60)
endfunction()
