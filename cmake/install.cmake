# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Installation: the library and its header, a CMake package giving qor::qor, a relocatable
# pkg-config file, and the release archives made from the same tree by CPack.
include(CMakePackageConfigHelpers)

# Folders get the same modes whatever the umask of whoever installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qor EXPORT qorTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  get_target_property(def_file qor QOR_DEF_FILE)
  get_target_property(msvc_import_library qor QOR_MSVC_IMPORT_LIBRARY)
  # Chosen here rather than in a generator expression, which a comma in the path would split.
  set(import_files ${def_file})
  if(msvc_import_library)
    list(APPEND import_files ${msvc_import_library})
  endif()
  install(FILES ${import_files} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qor)
install(EXPORT qorTargets NAMESPACE qor:: DESTINATION ${config_dir})
configure_package_config_file(cmake/qorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qorConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qorConfig.cmake ${PROJECT_BINARY_DIR}/qorConfigVersion.cmake
  DESTINATION ${config_dir})

# The .pc file finds its prefix from where it lies, so the tree can be moved as a whole.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
string(REGEX REPLACE "[^/]+" ".." QOR_PC_PREFIX "${pc_dir}")
if(WIN32)
  set(QOR_PC_CFLAGS " -DQOR_IMPORT")
endif()
configure_file(cmake/qor.pc.in ${PROJECT_BINARY_DIR}/qor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qor.pc DESTINATION ${pc_dir})

# The guides and their pictures keep the tree's layout, so that the README's links to docs/
# hold in an archive.
file(GLOB QOR_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
  ${PROJECT_SOURCE_DIR}/docs/*.svg)
install(FILES README.md LICENSE CHANGELOG.md CONTRIBUTING.md ${QOR_BUILD_INFO}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QOR_GUIDES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# What of other people's code the shipped binaries hold, from their links' own records. Not
# for sanitized builds, whose runtimes are no part of a release.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT QOR_SANITIZE)
  set(QOR_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
  get_target_property(qor_map qor QOR_LINK_MAP)
  get_target_property(call_map qor-call QOR_LINK_MAP)
  add_custom_command(OUTPUT ${QOR_NOTICES}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/notices.py ${QOR_NOTICES}
      ${PROJECT_BINARY_DIR} ${CMAKE_CXX_COMPILER} ${QOR_LINKER}
      $<TARGET_FILE_NAME:qor>=${qor_map} $<TARGET_FILE_NAME:qor-call>=${call_map}
    BYPRODUCTS ${QOR_NOTICES}.json
    DEPENDS qor qor-call ${PROJECT_SOURCE_DIR}/packaging/notices.py ${PROJECT_SOURCE_DIR}/packaging/debian.py
    COMMENT "Writing the third-party notices from the links"
    VERBATIM)
  add_custom_target(qor_notices ALL DEPENDS ${QOR_NOTICES})
  install(FILES ${QOR_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
elseif(NOT QOR_SANITIZE)
  message(WARNING "no Python 3: the archives will carry no third-party notices")
endif()

# The host program, which tells on the spot whether the library works on this machine. On
# Linux the documented name is a shell script that first makes sure this machine can run the
# program at all, which lies beside it under the name of its target.
install(TARGETS qor-call RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(PROGRAMS ${QOR_CALL_SCRIPT} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The schema of its machine-readable report, for the pipelines that read one.
install(FILES ${QOR_CHECK_SCHEMA} ${QOR_CHECK_SCHEMA_1} DESTINATION ${CMAKE_INSTALL_DATADIR}/qor)

# Release archives: a zip per Windows architecture, a tar.gz for Linux.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME qor)
set(CPACK_PACKAGE_VENDOR "The qor developers")
set(CPACK_PACKAGE_FILE_NAME qor-${PROJECT_VERSION}-${QOR_PACKAGE_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# CPack gives every entry of an archive the time in SOURCE_DATE_EPOCH: the commit's, set here
# for every cpack run of this build, so that the archives depend on the sources alone.
set(QOR_CPACK_CONFIG ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${QOR_CPACK_CONFIG} CONTENT [[
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} @QOR_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${QOR_CPACK_CONFIG})
# Signs the Windows files before they are packed, when the releaser gives a key, and writes
# the bill of materials of what is packed.
if(QOR_NOTICES)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/prepare-archive.cmake)
  set(CPACK_QOR_WINDOWS ${WIN32})
  set(CPACK_QOR_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
  set(CPACK_QOR_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_QOR_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_QOR_LINK_RECORD ${QOR_NOTICES}.json)
  set(CPACK_QOR_BUILD_INFO ${QOR_BUILD_INFO})
  set(CPACK_QOR_TARGET ${QOR_PACKAGE_ARCH})
elseif(WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/sign-windows.cmake)
  set(CPACK_QOR_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
endif()
include(CPack)
