# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# The Windows DLL: one file that loads on a clean machine, exporting exactly QOR_Function.

# The version resource. windres runs its preprocessor through a shell and quotes the paths it
# passes only in part (not an apostrophe), so it is given none: it runs in the folder of the
# .rc, with relative names, and without the target's include folders, which the .rc does not
# need.
configure_file(${PROJECT_SOURCE_DIR}/entry/qor.rc.in ${CMAKE_CURRENT_BINARY_DIR}/qor.rc @ONLY)
add_custom_command(OUTPUT qor-resource.o
  COMMAND ${CMAKE_RC_COMPILER} -O coff -i qor.rc -o qor-resource.o
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/qor.rc
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compiling the DLL's version resource"
  VERBATIM)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/qor-resource.o PROPERTIES
  EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(qor PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/qor-resource.o)

# The C++ runtime is linked statically, but nothing in qor throws, so none of its exception
# machinery comes along, and with it neither winpthreads, which would keep a TLS slot and more
# after every unload; exports_test checks that it stays out.
target_sources(qor PRIVATE ${PROJECT_SOURCE_DIR}/entry/dllmain_windows.cpp)

set(QOR_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/qor.def)
set_target_properties(qor PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_NAME qor)
# MinGW hosts take the import library (libqor.dll.a) that the linker writes anyway; the .def
# it writes too is made into qor.lib below, for hosts that link the MSVC way.
target_compile_definitions(qor INTERFACE QOR_IMPORT)
# No link time in the PE header, so that the same sources give the same DLL (the header's
# checksum then follows from the bytes alone).
target_link_options(qor PRIVATE
  -Wl,--exclude-all-symbols
  -Wl,--no-insert-timestamp)
qor_link_path(qor --output-def= ${QOR_DEF_FILE})
set_property(TARGET qor APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${QOR_DEF_FILE})
set_property(TARGET qor PROPERTY QOR_DEF_FILE ${QOR_DEF_FILE})

# qor.lib, the import library of MSVC's own short format, which MSVC's link and lld-link both
# take. On x86 it maps the C name _QOR_Function to the undecorated export.
find_program(QOR_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(QOR_DLLTOOL)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QOR_DLLTOOL_MACHINE i386:x86-64)
  else()
    set(QOR_DLLTOOL_MACHINE i386)
  endif()
  set(QOR_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/qor.lib)
  add_custom_command(TARGET qor POST_BUILD
    COMMAND ${QOR_DLLTOOL} -m ${QOR_DLLTOOL_MACHINE} -d ${QOR_DEF_FILE} -D qor.dll
      -l ${QOR_MSVC_IMPORT_LIBRARY}
    COMMENT "Making qor.lib for MSVC-style links"
    VERBATIM)
  set_property(TARGET qor APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${QOR_MSVC_IMPORT_LIBRARY})
  set_property(TARGET qor PROPERTY QOR_MSVC_IMPORT_LIBRARY ${QOR_MSVC_IMPORT_LIBRARY})
else()
  message(WARNING "llvm-dlltool not found: no qor.lib for MSVC hosts (script/bootstrap installs it)")
endif()
