# The Windows DLL: one file that loads on a clean machine, exporting exactly QOR_Function.

configure_file(${PROJECT_SOURCE_DIR}/entry/qor.rc.in ${CMAKE_CURRENT_BINARY_DIR}/qor.rc @ONLY)
target_sources(qor PRIVATE dllmain_windows.cpp ${CMAKE_CURRENT_BINARY_DIR}/qor.rc)

set(QOR_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/qor.def)
set_target_properties(qor PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_NAME qor)
# Hosts linking with MSVC need a .def to make their import library from; MinGW hosts take
# the import library (libqor.dll.a) that the linker writes anyway.
target_compile_definitions(qor INTERFACE QOR_IMPORT)
target_link_options(qor PRIVATE
  -Wl,--exclude-all-symbols
  -Wl,--output-def,${QOR_DEF_FILE})
set_property(TARGET qor APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${QOR_DEF_FILE})
set_property(TARGET qor PROPERTY QOR_DEF_FILE ${QOR_DEF_FILE})
