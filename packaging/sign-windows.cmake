# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Run by CPack once it has staged a Windows build, before it packs the zip: signs the staged
# qor.dll and qor-call.exe with Authenticode when the releaser gives a key, and writes each
# one's detached signature beside the archive (qor-VERSION-ARCH.dll.sig, .exe.sig), so that
# anyone who rebuilds the commit can attach them to their own files. Signed or not, each file
# first gets the length that signing gives it, a multiple of eight bytes, so that the
# signature comes off again to the very bytes of the unsigned archive.
# The key comes from the environment, never from a file of the build: QOR_SIGN_PKCS12 (with
# QOR_SIGN_PASSWORD_FILE), or a PKCS#11 token's QOR_SIGN_PKCS11_MODULE and QOR_SIGN_PKCS11_KEY
# with QOR_SIGN_CERTS (and the PIN in QOR_SIGN_PASSWORD_FILE); QOR_SIGN_TIMESTAMP_URL adds a
# trusted timestamp.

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
find_program(QOR_OSSLSIGNCODE osslsigncode)
if(NOT QOR_OSSLSIGNCODE)
  message(FATAL_ERROR "signing needs osslsigncode (script/bootstrap installs it)")
endif()

# The signing time is the commit's, so that the same bytes and key give the same signature.
set(args sign -h sha256 -n "${CPACK_PACKAGE_NAME}" -i "${CPACK_QOR_HOMEPAGE_URL}"
  -time "$ENV{SOURCE_DATE_EPOCH}")
if(NOT "$ENV{QOR_SIGN_PKCS12}" STREQUAL "")
  list(APPEND args -pkcs12 "$ENV{QOR_SIGN_PKCS12}")
else()
  # A PKCS#11 URI separates its attributes with semicolons, which would split it into several
  # arguments here.
  string(REPLACE ";" "\\;" key "$ENV{QOR_SIGN_PKCS11_KEY}")
  list(APPEND args -pkcs11module "$ENV{QOR_SIGN_PKCS11_MODULE}" -key "${key}"
    -certs "$ENV{QOR_SIGN_CERTS}")
endif()
if(NOT "$ENV{QOR_SIGN_PASSWORD_FILE}" STREQUAL "")
  list(APPEND args -readpass "$ENV{QOR_SIGN_PASSWORD_FILE}")
endif()
if(NOT "$ENV{QOR_SIGN_TIMESTAMP_URL}" STREQUAL "")
  list(APPEND args -ts "$ENV{QOR_SIGN_TIMESTAMP_URL}")
endif()

# Signs `file` in place and leaves its detached signature beside the archive as .EXTENSION.sig.
function(sign file extension)
  execute_process(COMMAND ${QOR_OSSLSIGNCODE} ${args} -in ${file} -out ${file}.signed
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${file}.signed)
    message(FATAL_ERROR "signing ${file} failed:\n${out}${err}")
  endif()
  file(RENAME ${file}.signed ${file})
  set(signature ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${extension}.sig)
  file(REMOVE ${signature})
  execute_process(COMMAND ${QOR_OSSLSIGNCODE} extract-signature -in ${file} -out ${signature}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot extract the signature of ${file}:\n${out}${err}")
  endif()
  message(STATUS "signed ${file}; its detached signature: ${signature}")
endfunction()
sign(${dll} dll)
sign(${program} exe)
# For the bill of materials, which names what signed the files it lists.
execute_process(COMMAND ${QOR_OSSLSIGNCODE} --version OUTPUT_VARIABLE signer_version
  ERROR_VARIABLE signer_version)
string(REGEX MATCH "^[^\n,]*" QOR_SIGNED_WITH "${signer_version}")
