# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Links a small C host the way an MSVC user does, against qor.lib alone: clang for the
# *-pc-windows-msvc target and lld-link, with no MinGW runtime and no C runtime start-up, then
# runs it beside the DLL. The system's own import libraries are made here from a few names.
# Usage: cmake -DCLANG=... -DLLD_LINK=... -DDLLTOOL=... -DMACHINE=x64|x86 -DIMPORT_LIBRARY=...
#              -DDLL=... -DINCLUDE_DIR=... -DSOURCE=... -DWORK_DIR=... -DEMULATOR=...
#              -P check_msvc_link.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(MACHINE STREQUAL "x64")
  set(target x86_64-pc-windows-msvc)
  set(dlltool_machine i386:x86-64)
  set(kernel32 "GetStdHandle\nWriteFile\nExitProcess\n")
else()
  set(target i686-pc-windows-msvc)
  set(dlltool_machine i386)
  # stdcall names carry their argument bytes on x86; -k drops them from the imported names.
  set(kernel32 "GetStdHandle@4\nWriteFile@20\nExitProcess@4\n")
endif()
file(WRITE ${WORK_DIR}/kernel32.def "LIBRARY KERNEL32.dll\nEXPORTS\n${kernel32}")
file(WRITE ${WORK_DIR}/msvcrt.def "LIBRARY msvcrt.dll\nEXPORTS\nfree\n")
run(${DLLTOOL} -m ${dlltool_machine} -k -d kernel32.def -l kernel32.lib
  WORKING_DIRECTORY ${WORK_DIR})
run(${DLLTOOL} -m ${dlltool_machine} -d msvcrt.def -l msvcrt.lib WORKING_DIRECTORY ${WORK_DIR})

run(${CLANG} --target=${target} -DQOR_IMPORT -I${INCLUDE_DIR} -O1 -c ${SOURCE} -o host.obj
  WORKING_DIRECTORY ${WORK_DIR})
run(${LLD_LINK} /nologo /entry:start /subsystem:console /nodefaultlib
  host.obj ${IMPORT_LIBRARY} kernel32.lib msvcrt.lib /out:msvc_host.exe WORKING_DIRECTORY ${WORK_DIR})
file(COPY ${DLL} DESTINATION ${WORK_DIR})
run(${EMULATOR} msvc_host.exe WORKING_DIRECTORY ${WORK_DIR})
message(STATUS "${output}")
if(NOT output MATCHES "ok: Result=1")
  message(FATAL_ERROR "the MSVC-style host did not get its answer")
endif()
