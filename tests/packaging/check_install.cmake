# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then builds the consumer against it twice, through
# find_package and through pkg-config, and runs both. The prefix is moved after installing,
# to show that the installed tree is relocatable.
# With ROOT, the tree that a package manager installed in that root (a Debian root) is taken
# instead: the consumers are built against it from outside, and run inside it (chroot), where
# the system's loader finds the library. WORK_DIR then lies inside ROOT.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DC_COMPILER=...
#              [-DTOOLCHAIN=... -DEMULATOR=... -DWINDOWS=ON|OFF] [-DPKG_CONFIG=...]
#              [-DROOT=...] -P check_install.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
if(ROOT)
  set(prefix ${ROOT}/usr)
  set(EMULATOR chroot ${ROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ROOT})
  file(MAKE_DIRECTORY ${WORK_DIR})
else()
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/staging)
  file(RENAME ${WORK_DIR}/staging ${WORK_DIR}/prefix)
  set(prefix ${WORK_DIR}/prefix)
endif()

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
string(REPLACE ";" "\n  " listing "${installed}")
message(STATUS "installed:\n  ${listing}")

# The consumer runs from a folder with the library beside it (Windows) or on its rpath.
set(configure_args -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${WORK_DIR}/bin)
if(TOOLCHAIN)
  # A cross toolchain confines package searches to its own sysroot, so a cross user points
  # at the package directly.
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dqor_DIR=${prefix}/lib/cmake/qor)
else()
  list(APPEND configure_args -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/packaging/consumer -B ${WORK_DIR}/cmake-build ${configure_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
if(WINDOWS)
  file(GLOB dlls ${prefix}/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${WORK_DIR}/bin)
  set(consumer consumer.exe)
elseif(ROOT)
  string(REPLACE "${ROOT}" "" consumer ${WORK_DIR}/bin/consumer)
else()
  set(consumer ${WORK_DIR}/bin/consumer)
endif()
execute_process(COMMAND ${EMULATOR} ${consumer} WORKING_DIRECTORY ${WORK_DIR}/bin
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Result=1")
  message(FATAL_ERROR "the find_package consumer failed (${rc}): ${out}${err}")
endif()
message(STATUS "find_package consumer: ${out}")

if(PKG_CONFIG)
  file(GLOB_RECURSE pc_files ${prefix}/*/qor.pc)
  get_filename_component(pc_dir "${pc_files}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  run(${PKG_CONFIG} --cflags --libs qor)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  message(STATUS "pkg-config: ${flags}")
  run(${C_COMPILER} ${SOURCE_DIR}/tests/packaging/consumer/main.c ${flags} -o ${WORK_DIR}/pc-consumer)
  get_filename_component(libdir "${pc_dir}" DIRECTORY)
  set(ENV{LD_LIBRARY_PATH} ${libdir})
  set(pc_consumer ${WORK_DIR}/pc-consumer)
  if(ROOT)
    string(REPLACE "${ROOT}" "" pc_consumer ${pc_consumer})
    set(pc_consumer ${EMULATOR} ${pc_consumer})
  endif()
  execute_process(COMMAND ${pc_consumer} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Result=1")
    message(FATAL_ERROR "the pkg-config consumer failed (${rc}): ${out}")
  endif()
  message(STATUS "pkg-config consumer: ${out}")
endif()
