# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Windows programs built here run under Wine, in a prefix of this build's own, so that tests
# neither depend on nor disturb the user's ~/.wine.

# Where the prefixes of several builds keep Wine's own files once (the presets share one).
set(QOR_WINE_FILES "" CACHE PATH "A folder for one copy of each of Wine's files of the prefixes")
if(NOT CMAKE_CROSSCOMPILING OR NOT WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

# A 32-bit build gets a pure 32-bit prefix, as on 32-bit Windows, served by 32-bit Wine.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(wine_names wine64 wine)
  set(wineserver_names wineserver64 wineserver)
  set(QOR_WINEARCH win64)
else()
  set(wine_names wine)
  set(wineserver_names wineserver32 wineserver)
  set(QOR_WINEARCH win32)
endif()
# Debian keeps the Wine binaries out of PATH.
find_program(QOR_WINE NAMES ${wine_names} PATHS /usr/lib/wine NO_CACHE)
find_program(QOR_WINESERVER NAMES ${wineserver_names} PATHS /usr/lib/wine NO_CACHE)
if(NOT QOR_WINE OR NOT QOR_WINESERVER)
  message(WARNING "Wine not found: Windows tests cannot run (script/bootstrap installs it)")
  return()
endif()

# A launcher with this build's Wine and prefix baked in: the tests' emulator, and what
# script/run uses to start the Windows host program.
set(QOR_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/wine-run CONTENT [[#!/bin/sh
QOR_WINE_FILES="@QOR_WINE_FILES@" WINEARCH=@QOR_WINEARCH@ exec "@PROJECT_SOURCE_DIR@/cmake/wine-run" "@QOR_WINE@" "@QOR_WINESERVER@" "@QOR_WINEPREFIX@" "$@"
]] @ONLY)
file(CHMOD ${PROJECT_BINARY_DIR}/wine-run PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
