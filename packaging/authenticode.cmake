# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Signs a Windows file (a DLL, a program, a Windows Installer package) in place with
# Authenticode, with the releaser's key from the environment, never from a file of the build:
# QOR_SIGN_PKCS12 (with QOR_SIGN_PASSWORD_FILE), or a PKCS#11 token's QOR_SIGN_PKCS11_MODULE
# and QOR_SIGN_PKCS11_KEY with QOR_SIGN_CERTS (and the PIN in QOR_SIGN_PASSWORD_FILE);
# QOR_SIGN_TIMESTAMP_URL adds a trusted timestamp. The signing time is the given one, the
# commit's, so that the same bytes and key give the same signature.
# Each signed file's detached signature is written to SIGNATURE, so that anyone who rebuilds the
# commit can attach it to their own unsigned file and get the signed one, byte for byte.
# Included, it defines authenticode_sign(FILE NAME URL EPOCH SIGNATURE); run as a script, it
# signs one:
#   cmake -DFILE=... -DNAME=... -DURL=... -DEPOCH=... -DSIGNATURE=... -P authenticode.cmake

find_program(QOR_OSSLSIGNCODE osslsigncode)
if(NOT QOR_OSSLSIGNCODE)
  message(FATAL_ERROR "signing needs osslsigncode (script/bootstrap installs it)")
endif()

function(authenticode_sign file name url epoch signature)
  set(args sign -h sha256 -n "${name}" -i "${url}" -time "${epoch}")
  if(NOT "$ENV{QOR_SIGN_PKCS12}" STREQUAL "")
    list(APPEND args -pkcs12 "$ENV{QOR_SIGN_PKCS12}")
  else()
    # A PKCS#11 URI separates its attributes with semicolons, which would split it into
    # several arguments here.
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
  execute_process(COMMAND ${QOR_OSSLSIGNCODE} ${args} -in ${file} -out ${file}.signed
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${file}.signed)
    message(FATAL_ERROR "signing ${file} failed:\n${out}${err}")
  endif()
  file(RENAME ${file}.signed ${file})
  file(REMOVE ${signature})
  execute_process(COMMAND ${QOR_OSSLSIGNCODE} extract-signature -in ${file} -out ${signature}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot extract the signature of ${file}:\n${out}${err}")
  endif()
  message(STATUS "signed ${file}; its detached signature: ${signature}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  authenticode_sign("${FILE}" "${NAME}" "${URL}" "${EPOCH}" "${SIGNATURE}")
endif()
