# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# What a release was built from and with, so that anyone can rebuild it bit for bit: the
# commit, the time that the archives' entries carry, and the compiler's and linker's versions,
# in BUILD-INFO, which the archives carry beside the README. The facts of the sources are
# gathered at configure time; the tools are asked for their versions only once the library
# and qor-call have been linked, so that BUILD-INFO names the tools that made the binaries.
# The same file, run as a script, writes BUILD-INFO:
#   cmake -DFACTS=... -DCOMPILER=... -DLINKER=... -DOUT=... -P build-info.cmake

function(qor_first_line out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE text RESULT_VARIABLE rc)
  string(REGEX MATCH "^[^\n]*" line "${text}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${FACTS} facts)
  qor_first_line(compiler_version ${COMPILER} --version)
  qor_first_line(linker_version ${LINKER} --version)
  string(REPLACE "@TOOLS@" "compiler: ${compiler_version}\nlinker: ${linker_version}\n" text
    "${facts}")
  file(WRITE ${OUT} "${text}")
  return()
endif()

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

# The linker that the compiler driver runs, which CMAKE_LINKER need not be.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld
    OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(QOR_LINKER_PATH ${linker} NO_CACHE)
  set(QOR_LINKER ${QOR_LINKER_PATH})
else()
  set(QOR_LINKER ${CMAKE_LINKER})
endif()

set(QOR_BUILD_INFO ${PROJECT_BINARY_DIR}/BUILD-INFO)
set(facts ${PROJECT_BINARY_DIR}/CMakeFiles/build-facts)
file(WRITE ${facts}.new
  "qor ${PROJECT_VERSION}\n"
  "commit: ${QOR_COMMIT}\n"
  "SOURCE_DATE_EPOCH: ${QOR_SOURCE_DATE_EPOCH}\n"
  "target: ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}\n"
  "build type: ${CMAKE_BUILD_TYPE}\n"
  "homepage: ${PROJECT_HOMEPAGE_URL}\n"
  "contact: ${QOR_CONTACT}\n"
  "@TOOLS@"
  "cmake: ${CMAKE_VERSION}\n")
file(COPY_FILE ${facts}.new ${facts} ONLY_IF_DIFFERENT)
file(REMOVE ${facts}.new)
add_custom_command(OUTPUT ${QOR_BUILD_INFO}
  COMMAND ${CMAKE_COMMAND} -DFACTS=${facts} -DCOMPILER=${CMAKE_CXX_COMPILER} -DLINKER=${QOR_LINKER}
    -DOUT=${QOR_BUILD_INFO} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${facts} ${CMAKE_CURRENT_LIST_FILE} qor qor-call
  COMMENT "Writing BUILD-INFO with the tools that linked the library and qor-call"
  VERBATIM)
add_custom_target(qor_build_info ALL DEPENDS ${QOR_BUILD_INFO})
