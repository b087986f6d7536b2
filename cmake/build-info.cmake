# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# What a release was built from and with, so that anyone can rebuild it bit for bit: the
# commit, the time that the archives' entries carry, and the compiler's and linker's versions.
# Written at configure time into BUILD-INFO, which the archives carry beside the README.

# A tree that is not a git checkout (an unpacked source archive, the reproducibility check's
# copy) is told both facts with -DQOR_BUILD_COMMIT=... -DQOR_SOURCE_DATE_EPOCH=....
find_package(Git QUIET)
set(QOR_COMMIT "unknown (not a git checkout)")
if(NOT DEFINED QOR_SOURCE_DATE_EPOCH)
  set(QOR_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(DEFINED QOR_BUILD_COMMIT)
  set(QOR_COMMIT "${QOR_BUILD_COMMIT}")
elseif(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H%n%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit_facts
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    string(REPLACE "\n" ";" commit_facts "${commit_facts}")
    list(GET commit_facts 0 QOR_COMMIT)
    if(QOR_SOURCE_DATE_EPOCH STREQUAL "")
      list(GET commit_facts 1 QOR_SOURCE_DATE_EPOCH)
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT changes STREQUAL "")
      string(APPEND QOR_COMMIT " with local changes")
    endif()
  endif()
endif()
if(QOR_SOURCE_DATE_EPOCH STREQUAL "")
  # Neither git nor the caller gave a time: 1.0.0's release date, 2026-12-22, stands in.
  set(QOR_SOURCE_DATE_EPOCH 1797897600)
endif()

function(qor_first_line out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE text RESULT_VARIABLE rc)
  string(REGEX MATCH "^[^\n]*" line "${text}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
qor_first_line(compiler_version ${CMAKE_CXX_COMPILER} --version)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld
    OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
  qor_first_line(linker_version ${linker} --version)
else()
  qor_first_line(linker_version ${CMAKE_LINKER} --version)
endif()

set(QOR_BUILD_INFO ${PROJECT_BINARY_DIR}/BUILD-INFO)
file(WRITE ${QOR_BUILD_INFO}.new
  "qor ${PROJECT_VERSION}\n"
  "commit: ${QOR_COMMIT}\n"
  "SOURCE_DATE_EPOCH: ${QOR_SOURCE_DATE_EPOCH}\n"
  "target: ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}\n"
  "build type: ${CMAKE_BUILD_TYPE}\n"
  "compiler: ${compiler_version}\n"
  "linker: ${linker_version}\n"
  "cmake: ${CMAKE_VERSION}\n")
file(COPY_FILE ${QOR_BUILD_INFO}.new ${QOR_BUILD_INFO} ONLY_IF_DIFFERENT)
file(REMOVE ${QOR_BUILD_INFO}.new)
