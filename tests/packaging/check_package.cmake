# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Makes the release archive with CPack and checks that it holds what a user needs, and
# nothing of the build's own (tests, benchmarks, GoogleTest); then unpacks it and runs
# bin/qor-call --check there, as a user does first, through the emulator when there is one
# (on Linux with the sysroot standing for the machine's root).
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DWINDOWS=ON|OFF -DARCH=... -DSOURCE_DIR=...
#        [-DEMULATOR=...] -P check_package.cmake

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -B ${WORK_DIR}
  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
file(GLOB archives ${WORK_DIR}/qor-*.zip ${WORK_DIR}/qor-*.tar.gz)
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one archive, found: ${archives}")
endif()
get_filename_component(name ${archives} NAME)
message(STATUS "archive: ${name}")
# The name tells the target and its ABI, so that nobody unpacks the wrong one onto a device.
set(PROJECT_SOURCE_DIR ${SOURCE_DIR})
include(${SOURCE_DIR}/cmake/targets.cmake)
list(FIND QOR_TARGETS "${ARCH}" known)
if(NOT name MATCHES "^qor-[0-9]+\\.[0-9]+\\.[0-9]+-${ARCH}\\.(zip|tar\\.gz)$" OR known EQUAL -1)
  message(FATAL_ERROR "unexpected archive name: ${name}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${name}")
endif()
message(STATUS "contents:\n${listing}")

string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top "${name}")
set(expected include/qor.h lib/cmake/qor/qorConfig.cmake lib/pkgconfig/qor.pc
  share/doc/qor/README.md share/doc/qor/LICENSE share/doc/qor/BUILD-INFO
  share/doc/qor/CONTRIBUTING.md share/doc/qor/docs/labview.md share/doc/qor/docs/hosts.md
  share/doc/qor/THIRD-PARTY-NOTICES)
if(WINDOWS)
  list(APPEND expected bin/qor.dll bin/qor-call.exe lib/qor.def lib/qor.lib lib/libqor.dll.a)
else()
  list(APPEND expected lib/libqor.so bin/qor-call bin/qor-call-${ARCH})
endif()
foreach(file IN LISTS expected)
  if(NOT listing MATCHES "(^|\n)${top}/${file}(\n|$)")
    message(FATAL_ERROR "${name} lacks ${file}")
  endif()
endforeach()
file(READ ${BUILD_DIR}/THIRD-PARTY-NOTICES notices)
if(notices MATCHES "Objects that no notice covers yet")
  message(FATAL_ERROR "the third-party notices do not cover every object of the links")
endif()
if(listing MATCHES "gtest|gmock|_test|bench|fuzz")
  message(FATAL_ERROR "${name} holds files of the build's own")
endif()

file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives}
  WORKING_DIRECTORY ${WORK_DIR}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${name}")
endif()
set(unpacked ${WORK_DIR}/unpacked/${top})
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
if(WINDOWS)
  set(command ${EMULATOR} ./qor-call.exe --check)
else()
  set(command sh ./qor-call --check)
  if(EMULATOR)
    # qemu-user's -L SYSROOT: the script looks at the sysroot, and the emulator runs the program.
    list(GET EMULATOR -1 sysroot)
    string(REPLACE ";" " " emulator "${EMULATOR}")
    set(command ${CMAKE_COMMAND} -E env QOR_CALL_ROOT=${sysroot} "QOR_CALL_EMULATOR=${emulator}"
      ${command})
  endif()
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY ${unpacked}/bin
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "bin/qor-call --check, right after unpacking:\n${out}${err}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "All [0-9]+ checks held")
  message(FATAL_ERROR "bin/qor-call --check fails in the unpacked archive (exit ${rc})")
endif()
if(NOT out MATCHES "release: +the library of qor [0-9.]+ for ${ARCH}, as released")
  message(FATAL_ERROR "the archive's qor-call does not know its own library as released")
endif()
if(NOT out MATCHES "version: +[0-9.]+ \\(BUILD-INFO\\)")
  message(FATAL_ERROR "the report does not take the version from the archive's BUILD-INFO")
endif()
