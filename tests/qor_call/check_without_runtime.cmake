# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Stands for a machine without one of GCC's runtime libraries: a copy of the target's sysroot,
# made of links to its files but for that one, as qemu-user's root. qor-call must still start
# there, and name the file that the library needs and the machine lacks.
# Usage: cmake -DQEMU=... -DSYSROOT=... -DREMOVE=NAME -DPROGRAM=... -DLIBRARY=... -DWORK_DIR=...
#        -DEXPECT=... -P check_without_runtime.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB entries RELATIVE ${SYSROOT} ${SYSROOT}/*)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "lib")
    file(GLOB libraries RELATIVE ${SYSROOT}/lib ${SYSROOT}/lib/*)
    file(MAKE_DIRECTORY ${WORK_DIR}/lib)
    foreach(library IN LISTS libraries)
      if(NOT library STREQUAL REMOVE)
        file(CREATE_LINK ${SYSROOT}/lib/${library} ${WORK_DIR}/lib/${library} SYMBOLIC)
      endif()
    endforeach()
  else()
    file(CREATE_LINK ${SYSROOT}/${entry} ${WORK_DIR}/${entry} SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS ${SYSROOT}/lib/${REMOVE})
  message(FATAL_ERROR "${SYSROOT} has no lib/${REMOVE} to leave out")
endif()
execute_process(COMMAND ${QEMU} -L ${WORK_DIR} ${PROGRAM} --check ${LIBRARY}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${rc}:\n${out}${err}")
include(${CMAKE_CURRENT_LIST_DIR}/../support/report_text.cmake)
qor_report_matches("${out}${err}" "${EXPECT}" matched)
if(rc EQUAL 0 OR NOT matched)
  message(FATAL_ERROR "expected a failure naming the missing file: ${EXPECT}")
endif()
