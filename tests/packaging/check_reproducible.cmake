# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Builds the release archive a second time, from a copy of the sources in another folder and
# later in time, and fails unless it is byte for byte the archive of this build (and, for
# Windows, unless each archive's Windows Installer package is too). The other
# folder's name holds what has broken paths on their way to a tool before: a space, a comma,
# parentheses, an apostrophe and a letter beyond ASCII.
# The claim is that one commit and one toolchain give the same bytes, so a build that predates
# a change of the toolchain under it is not compared at all: the check fails, naming what
# changed (script/test rebuilds what that made stale before it runs the suite).
# Usage: cmake -DBUILD_DIR=... -DARCHIVE_DIR=... -DSOURCE_DIR=... -DWORK_DIR=...
#              -DPRESET_DIR=build/NAME [-DTOOLCHAIN=...] -DBUILD_TYPE=... -DPYTHON=...
#              -P check_reproducible.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/run.cmake)

if(PYTHON)
  execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/script/freshen.py --check ${BUILD_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE stale)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "this build is older than the toolchain now installed, so a rebuild "
      "would not be one of the same toolchain: build it anew first (script/test does)\n${stale}")
  endif()
endif()

function(archive_of dir out)
  file(GLOB archives ${dir}/qor-*.zip ${dir}/qor-*.tar.gz)
  list(LENGTH archives count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one archive in ${dir}, found: ${archives}")
  endif()
  set(${out} ${archives} PARENT_SCOPE)
endfunction()

# This build's archive is the one that package_test packed, which every package is made from.
file(REMOVE_RECURSE ${WORK_DIR})
archive_of(${ARCHIVE_DIR} first)

# The same files, a folder elsewhere, and a clock that has moved on.
set(elsewhere "${WORK_DIR}/a copy, (qor's) elsewhère")
set(copy "${elsewhere}/qor")
foreach(item CMakeLists.txt README.md LICENSE CHANGELOG.md CONTRIBUTING.md cmake command docs entry host packaging)
  file(COPY ${SOURCE_DIR}/${item} DESTINATION ${copy})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)

# The copy is no git checkout: it is told the commit and time this build recorded.
file(STRINGS ${BUILD_DIR}/BUILD-INFO facts)
foreach(fact IN LISTS facts)
  if(fact MATCHES "^commit: (.*)$")
    set(commit "${CMAKE_MATCH_1}")
  elseif(fact MATCHES "^SOURCE_DATE_EPOCH: (.*)$")
    set(epoch "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Only the library: what the archive holds does not depend on the tests.
set(second_build ${copy}/${PRESET_DIR})
set(configure_args -S ${copy} -B ${second_build} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DQOR_BUILD_TESTS=OFF -DQOR_INSTALL=ON "-DQOR_BUILD_COMMIT=${commit}" -DQOR_SOURCE_DATE_EPOCH=${epoch})
if(TOOLCHAIN)
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${copy}/cmake/${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${second_build} --target qor qor-call)
run(${CMAKE_CPACK_COMMAND} -B ${WORK_DIR}/second WORKING_DIRECTORY ${second_build})
archive_of(${WORK_DIR}/second second)

file(SHA256 ${first} first_sum)
file(SHA256 ${second} second_sum)
get_filename_component(name ${first} NAME)
message(STATUS "${name}: ${first_sum} here, ${second_sum} rebuilt elsewhere")
if(NOT first_sum STREQUAL second_sum)
  message(FATAL_ERROR "the rebuilt archive differs")
endif()

# A Windows archive's Windows Installer package, made from each archive by each tree's own
# tool, in each tree's folder: the same bytes too.
if(name MATCHES "\\.zip$")
  file(MAKE_DIRECTORY ${WORK_DIR}/first)
  run(${PYTHON} ${SOURCE_DIR}/packaging/msi.py ${first} ${WORK_DIR}/first)
  run(${PYTHON} ${copy}/packaging/msi.py ${second} ${WORK_DIR}/second WORKING_DIRECTORY ${copy})
  string(REGEX REPLACE "\\.zip$" ".msi" msi "${name}")
  file(SHA256 ${WORK_DIR}/first/${msi} first_sum)
  file(SHA256 ${WORK_DIR}/second/${msi} second_sum)
  message(STATUS "${msi}: ${first_sum} here, ${second_sum} rebuilt elsewhere")
  if(NOT first_sum STREQUAL second_sum)
    message(FATAL_ERROR "the rebuilt Windows Installer package differs")
  endif()
endif()

# The copy of the sources and its build served only to make the archive, which stays for the
# signing's check; a failed run keeps them to look into.
file(REMOVE_RECURSE "${elsewhere}")
