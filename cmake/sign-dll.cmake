# Run by CPack once it has staged a Windows build, before it packs the zip: signs the staged
# qor.dll with Authenticode when the releaser gives a key, and writes the detached signature
# beside the archive, so that anyone who rebuilds the commit can attach it to their own DLL.
# Signed or not, the DLL first gets the length that signing gives it, a multiple of eight
# bytes, so that the signature comes off again to the very bytes of the unsigned archive.
# The key comes from the environment, never from a file of the build: QOR_SIGN_PKCS12 (with
# QOR_SIGN_PASSWORD_FILE), or a PKCS#11 token's QOR_SIGN_PKCS11_MODULE and QOR_SIGN_PKCS11_KEY
# with QOR_SIGN_CERTS (and the PIN in QOR_SIGN_PASSWORD_FILE); QOR_SIGN_TIMESTAMP_URL adds a
# trusted timestamp.

file(GLOB_RECURSE dll "${CPACK_TEMPORARY_DIRECTORY}/*qor.dll")
list(LENGTH dll count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged qor.dll, found: ${dll}")
endif()

# Writes the 32-bit little-endian `value` at `offset` of the DLL.
function(write_word offset value)
  set(escaped "")
  foreach(shift 0 8 16 24)
    math(EXPR byte "(${value} >> ${shift}) & 255" OUTPUT_FORMAT DECIMAL)
    math(EXPR high "${byte} / 64")
    math(EXPR middle "(${byte} / 8) % 8")
    math(EXPR low "${byte} % 8")
    string(APPEND escaped "\\${high}${middle}${low}")
  endforeach()
  set(write "printf '${escaped}' | dd of='${dll}' bs=1 seek=${offset} conv=notrunc status=none")
  execute_process(COMMAND sh -c "${write}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot write to ${dll}")
  endif()
endfunction()
function(read_word offset out)
  file(READ ${dll} hex OFFSET ${offset} LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" hex "${hex}")
  math(EXPR value "0x${hex}" OUTPUT_FORMAT DECIMAL)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The 32-bit linker leaves the section-name table at the end unaligned. Signing pads the file
# with zeros to a multiple of eight and leaves the padding when the signature is removed; doing
# it here instead keeps the unsigned and the signed DLL one and the same but for the signature.
# The header's checksum counts the file's length, and zeros add nothing else to it.
file(SIZE ${dll} size)
math(EXPR padding "(8 - ${size} % 8) % 8")
if(NOT padding EQUAL 0)
  math(EXPR padded "${size} + ${padding}")
  execute_process(COMMAND truncate -s ${padded} ${dll} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot pad ${dll}")
  endif()
  read_word(60 pe_header)
  math(EXPR checksum_at "${pe_header} + 88")
  read_word(${checksum_at} checksum)
  math(EXPR checksum "${checksum} + ${padding}")
  write_word(${checksum_at} ${checksum})
endif()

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

execute_process(COMMAND ${QOR_OSSLSIGNCODE} ${args} -in ${dll} -out ${dll}.signed
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${dll}.signed)
  message(FATAL_ERROR "signing ${dll} failed:\n${out}${err}")
endif()
file(RENAME ${dll}.signed ${dll})

set(signature ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.dll.sig)
file(REMOVE ${signature})
execute_process(COMMAND ${QOR_OSSLSIGNCODE} extract-signature -in ${dll} -out ${signature}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot extract the signature of ${dll}:\n${out}${err}")
endif()
message(STATUS "signed qor.dll; its detached signature: ${signature}")
