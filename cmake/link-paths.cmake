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
