# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Linker options that carry a path, passed so that the path reaches the linker whole, from a
# folder of any name: -Wl, splits its argument at every comma, and CMake's LINKER: prefix does
# too, while -Xlinker hands the linker one argument as it stands. SHELL: keeps the two words
# together (CMake would merge a repeated -Xlinker away) and its quotes keep the path in one.
function(qor_link_path target option path)
  target_link_options(${target} PRIVATE "SHELL:-Xlinker \"${option}${path}\"")
endfunction()

# Has the linker record what it put into a shipped binary, for its third-party notices.
function(qor_link_map target)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  qor_link_path(${target} -Map= ${map})
  set_property(TARGET ${target} PROPERTY QOR_LINK_MAP ${map})
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${map})
endfunction()

# Has the linker list every file it read, as the compiler does for each object, in the target's
# own folder of CMakeFiles: script/freshen.py finds there which binaries were linked against
# files that the system has since replaced.
include(CheckLinkerFlag)
check_linker_flag(C "LINKER:--dependency-file=${PROJECT_BINARY_DIR}/CMakeFiles/link-probe.d"
  QOR_LINKER_DEPFILE)
if(QOR_LINKER_DEPFILE)
  add_link_options("SHELL:-Xlinker \"--dependency-file=$<TARGET_PROPERTY:BINARY_DIR>/CMakeFiles/$<TARGET_PROPERTY:NAME>.dir/link.d\"")
endif()
