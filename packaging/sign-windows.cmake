# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Run by CPack once it has staged a Windows build, before it packs the zip: signs the staged
# qor.dll and qor-call.exe with Authenticode when the releaser gives a key, and writes each
# one's detached signature beside the archive (qor-VERSION-ARCH.dll.sig, .exe.sig), so that
# anyone who rebuilds the commit can attach them to their own files. Signed or not, each file
# first gets the length that signing gives it, a multiple of eight bytes, so that the
# signature comes off again to the very bytes of the unsigned archive.
# The key comes from the environment (authenticode.cmake says how).

# The one staged file of that name.
function(staged name out)
  file(GLOB_RECURSE found "${CPACK_TEMPORARY_DIRECTORY}/*${name}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one staged ${name}, found: ${found}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes the 32-bit little-endian `value` at `offset` of `file`.
function(write_word file offset value)
  set(escaped "")
  foreach(shift 0 8 16 24)
    math(EXPR byte "(${value} >> ${shift}) & 255" OUTPUT_FORMAT DECIMAL)
    math(EXPR high "${byte} / 64")
    math(EXPR middle "(${byte} / 8) % 8")
    math(EXPR low "${byte} % 8")
    string(APPEND escaped "\\${high}${middle}${low}")
  endforeach()
  # The path goes to the shell as an argument of its own, never into the script's text.
  set(write "printf '${escaped}' | dd of=\"\$1\" bs=1 seek=${offset} conv=notrunc status=none")
  execute_process(COMMAND sh -c "${write}" sh ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot write to ${file}")
  endif()
endfunction()
function(read_word file offset out)
  file(READ ${file} hex OFFSET ${offset} LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" hex "${hex}")
  math(EXPR value "0x${hex}" OUTPUT_FORMAT DECIMAL)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The 32-bit linker leaves the section-name table at the end unaligned. Signing pads the file
# with zeros to a multiple of eight and leaves the padding when the signature is removed; doing
# it here instead keeps the unsigned and the signed file one and the same but for the
# signature. The header's checksum counts the file's length, and zeros add nothing else to it.
function(pad file)
  file(SIZE ${file} size)
  math(EXPR padding "(8 - ${size} % 8) % 8")
  if(padding EQUAL 0)
    return()
  endif()
  math(EXPR padded "${size} + ${padding}")
  execute_process(COMMAND truncate -s ${padded} ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot pad ${file}")
  endif()
  read_word(${file} 60 pe_header)
  math(EXPR checksum_at "${pe_header} + 88")
  read_word(${file} ${checksum_at} checksum)
  math(EXPR checksum "${checksum} + ${padding}")
  write_word(${file} ${checksum_at} ${checksum})
endfunction()

staged(qor.dll dll)
staged(qor-call.exe program)
pad(${dll})
pad(${program})

if("$ENV{QOR_SIGN_PKCS12}" STREQUAL "" AND "$ENV{QOR_SIGN_PKCS11_MODULE}" STREQUAL "")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake)

# Signs `file` in place and leaves its detached signature beside the archive as .EXTENSION.sig.
function(sign file extension)
  authenticode_sign(${file} "${CPACK_PACKAGE_NAME}" "${CPACK_QOR_HOMEPAGE_URL}"
    "$ENV{SOURCE_DATE_EPOCH}"
    ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${extension}.sig)
endfunction()
sign(${dll} dll)
sign(${program} exe)
# For the bill of materials, which names what signed the files it lists.
execute_process(COMMAND ${QOR_OSSLSIGNCODE} --version OUTPUT_VARIABLE signer_version
  ERROR_VARIABLE signer_version)
string(REGEX MATCH "^[^\n,]*" QOR_SIGNED_WITH "${signer_version}")
