# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Run by CPack once it has staged a build, before it packs the archive: signs the Windows
# files when the releaser gives a key (sign-windows.cmake), then writes the bill of materials
# of the files as they will ship, into the archive and beside it.
if(CPACK_QOR_WINDOWS)
  include(${CMAKE_CURRENT_LIST_DIR}/sign-windows.cmake)
endif()

set(bom_name ${CPACK_PACKAGE_FILE_NAME}.cdx.json)
set(bom ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_QOR_DOCDIR}/${bom_name})
set(signer "")
if(QOR_SIGNED_WITH)
  set(signer "${QOR_OSSLSIGNCODE}=${QOR_SIGNED_WITH}")
endif()
execute_process(COMMAND ${CPACK_QOR_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/sbom.py
    ${CPACK_TEMPORARY_DIRECTORY} ${bom} ${CPACK_QOR_LINK_RECORD} ${CPACK_QOR_BUILD_INFO}
    ${CPACK_QOR_TARGET} ${signer}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write the bill of materials:\n${out}${err}")
endif()
file(COPY_FILE ${bom} ${CPACK_PACKAGE_DIRECTORY}/${bom_name})
