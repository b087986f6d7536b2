# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Signs a Windows build's release as script/package does, with throwaway keys that it makes
# itself (a CA, a code-signing certificate as a PKCS#12 file and on a SoftHSM token, and an SSH
# key), and checks what a user and a rebuilder rely on, for the DLL and for qor-call.exe: the
# signatures verify against the CA, the same bytes and key sign alike, the signed DLL still
# loads and answers under Wine and the signed program still runs, one changed byte fails
# verification, removing a signature gives back the unsigned file, attaching the detached
# signatures to the files rebuilt elsewhere gives the signed ones, the
# signed SHA256SUMS verifies and a changed line does not, and no private key reaches the
# release files or the log. The keys are deleted at the end.
# The same for the Windows Installer package of the signed archive.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DREBUILT_DIR=... -DLOADER=...
#              -DEMULATOR=... -DPYTHON=... -P check_signing.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/run.cmake)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

foreach(tool osslsigncode openssl ssh-keygen softhsm2-util)
  string(MAKE_C_IDENTIFIER ${tool} var)
  find_program(${var} ${tool})
  if(NOT ${var})
    message(FATAL_ERROR "needs ${tool} (script/bootstrap installs it)")
  endif()
endforeach()
find_file(softhsm libsofthsm2.so PATHS /usr/lib/softhsm /usr/lib/x86_64-linux-gnu/softhsm NO_DEFAULT_PATH)
if(NOT softhsm)
  message(FATAL_ERROR "needs SoftHSM's PKCS#11 module (script/bootstrap installs softhsm2)")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(keys ${WORK_DIR}/keys)
file(MAKE_DIRECTORY ${keys})
# Everything every tool printed, to search for key material at the end.
set(log "")
function(step)
  run(${ARGN})
  set(log "${log}${output}" PARENT_SCOPE)
endfunction()

# A CA of the test's own and a code-signing certificate that it issues.
file(WRITE ${keys}/openssl.cnf [[
[req]
distinguished_name = dn
prompt = no
[dn]
CN = qor test signer
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
]])
step(${openssl} req -x509 -newkey rsa:2048 -nodes -keyout ${keys}/ca.key -out ${keys}/ca.pem
  -days 3650 -config ${keys}/openssl.cnf -extensions ca -subj "/CN=qor test CA")
step(${openssl} req -newkey rsa:2048 -nodes -keyout ${keys}/signer.key -out ${keys}/signer.csr
  -config ${keys}/openssl.cnf)
step(${openssl} x509 -req -in ${keys}/signer.csr -CA ${keys}/ca.pem -CAkey ${keys}/ca.key
  -set_serial 1 -days 3650 -extfile ${keys}/openssl.cnf -extensions signer -out ${keys}/signer.pem)
file(READ ${keys}/signer.pem signer_pem)
file(READ ${keys}/ca.pem ca_pem)
file(WRITE ${keys}/chain.pem "${signer_pem}${ca_pem}")
file(WRITE ${keys}/password "test password\n")
step(${openssl} pkcs12 -export -inkey ${keys}/signer.key -in ${keys}/signer.pem
  -certfile ${keys}/ca.pem -out ${keys}/signer.p12 -passout file:${keys}/password)

# The same key on a token, as code-signing keys are kept since 2023.
file(MAKE_DIRECTORY ${keys}/tokens)
file(WRITE ${keys}/softhsm2.conf "directories.tokendir = ${keys}/tokens\nobjectstore.backend = file\n")
set(ENV{SOFTHSM2_CONF} ${keys}/softhsm2.conf)
file(WRITE ${keys}/pin "1234\n")
step(${softhsm2_util} --init-token --free --label qor-test --pin 1234 --so-pin 56789012)
step(${openssl} pkcs8 -topk8 -nocrypt -in ${keys}/signer.key -out ${keys}/signer.p8)
step(${softhsm2_util} --import ${keys}/signer.p8 --token qor-test --label signer --id 01 --pin 1234)

# The signing environment, as NAME VALUE pairs; every other signing variable is unset (none
# given: an unsigned pack). A PKCS#11 URI holds semicolons, which a CMake list would split, so
# the token's key is set on its own.
set(signing_variables QOR_SIGN_PKCS12 QOR_SIGN_PKCS11_MODULE QOR_SIGN_PKCS11_KEY QOR_SIGN_CERTS
  QOR_SIGN_PASSWORD_FILE QOR_SIGN_TIMESTAMP_URL)
function(set_signing_environment)
  foreach(variable IN LISTS signing_variables)
    unset(ENV{${variable}})
  endforeach()
  set(pairs "${ARGN}")
  while(pairs)
    list(POP_FRONT pairs variable value)
    set(ENV{${variable}} "${value}")
  endwhile()
endfunction()
# The key on the token, as the signing environment.
macro(use_token)
  set_signing_environment(QOR_SIGN_PKCS11_MODULE ${softhsm} QOR_SIGN_PASSWORD_FILE ${keys}/pin
    QOR_SIGN_CERTS ${keys}/chain.pem)
  set(ENV{QOR_SIGN_PKCS11_KEY} "pkcs11:token=qor-test;object=signer;type=private")
endmacro()
# Packs the build as script/package does, in the signing environment set last.
function(pack name)
  set(dir ${WORK_DIR}/${name})
  step(${CMAKE_CPACK_COMMAND} -B ${dir} WORKING_DIRECTORY ${BUILD_DIR})
  file(REMOVE_RECURSE ${dir}/_CPack_Packages)
  file(GLOB zip ${dir}/qor-*.zip)
  file(MAKE_DIRECTORY ${dir}/unpacked)
  run(${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${dir}/unpacked)
  file(GLOB_RECURSE dll ${dir}/unpacked/*qor.dll)
  file(GLOB_RECURSE program ${dir}/unpacked/*qor-call.exe)
  file(GLOB signature ${dir}/qor-*.dll.sig)
  file(GLOB program_signature ${dir}/qor-*.exe.sig)
  set(${name}_zip ${zip} PARENT_SCOPE)
  set(${name}_dll ${dll} PARENT_SCOPE)
  set(${name}_program ${program} PARENT_SCOPE)
  set(${name}_signature "${signature}" PARENT_SCOPE)
  set(${name}_program_signature "${program_signature}" PARENT_SCOPE)
  set(log "${log}" PARENT_SCOPE)
endfunction()

function(expect_same a b what)
  file(SHA256 ${a} sum_a)
  file(SHA256 ${b} sum_b)
  if(NOT sum_a STREQUAL sum_b)
    message(FATAL_ERROR "${what}: ${a} and ${b} differ")
  endif()
  message(STATUS "ok: ${what}")
endfunction()

function(expect_verified dll what)
  step(${osslsigncode} verify -CAfile ${keys}/ca.pem -in ${dll})
  message(STATUS "ok: ${what}")
  set(log "${log}" PARENT_SCOPE)
endfunction()

set_signing_environment()
pack(unsigned)
if(unsigned_signature OR unsigned_program_signature)
  message(FATAL_ERROR "an unsigned pack left a signature: ${unsigned_signature}"
    "${unsigned_program_signature}")
endif()
set_signing_environment(QOR_SIGN_PKCS12 ${keys}/signer.p12 QOR_SIGN_PASSWORD_FILE ${keys}/password)
pack(signed)
if(NOT signed_signature OR NOT signed_program_signature)
  message(FATAL_ERROR "a signed pack left no detached signatures beside ${signed_zip}")
endif()
expect_verified(${signed_dll} "the DLL signed with a key file verifies against the CA")
# The bill of materials describes the files as shipped: a signed one names what signed them.
file(GLOB signed_bom ${WORK_DIR}/signed/qor-*.cdx.json)
file(GLOB unsigned_bom ${WORK_DIR}/unsigned/qor-*.cdx.json)
file(READ ${signed_bom} signed_bom_text)
file(READ ${unsigned_bom} unsigned_bom_text)
if(NOT signed_bom_text MATCHES "osslsigncode" OR unsigned_bom_text MATCHES "osslsigncode")
  message(FATAL_ERROR "only the signed bill of materials must name the signing tool")
endif()
message(STATUS "ok: the signed bill of materials names osslsigncode; the unsigned one does not")
expect_verified(${signed_program} "qor-call.exe signed with a key file verifies against the CA")
pack(again)
expect_same(${signed_zip} ${again_zip} "signing the same bytes with the same key gives the same zip")
expect_same(${signed_signature} ${again_signature} "and the same detached signature")
expect_same(${signed_program_signature} ${again_program_signature}
  "and the same detached signature of qor-call.exe")
use_token()
pack(token)
set_signing_environment()
expect_verified(${token_dll} "the DLL signed on a PKCS#11 token verifies against the CA")
expect_verified(${token_program} "qor-call.exe signed on a PKCS#11 token verifies against the CA")

# Both are DLLs that Windows' loader takes, the unsigned one with its padding too.
foreach(dll ${signed_dll} ${unsigned_dll})
  get_filename_component(dir ${dll} DIRECTORY)
  step(${EMULATOR} ${LOADER} ./qor.dll WORKING_DIRECTORY ${dir})
endforeach()
message(STATUS "ok: the signed and the unsigned DLL load and answer under Wine")
foreach(program ${signed_program} ${unsigned_program})
  get_filename_component(dir ${program} DIRECTORY)
  step(${EMULATOR} ./qor-call.exe wait=1 WORKING_DIRECTORY ${dir})
endforeach()
message(STATUS "ok: the signed and the unsigned qor-call.exe run under Wine")
# Signing leaves the bytes that qor-call knows its release's DLL by.
get_filename_component(dir ${signed_program} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ./qor-call.exe --check WORKING_DIRECTORY ${dir}
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "release: +the library of qor [0-9.]+ for windows-x(64|86), as released")
  message(FATAL_ERROR "the signed DLL is not known as released:\n${out}${err}")
endif()
message(STATUS "ok: the signed DLL is known as the release's own")
# Anything after the signature is more than a signature: no longer the release's bytes.
file(MAKE_DIRECTORY ${WORK_DIR}/appended)
file(COPY_FILE ${signed_dll} ${WORK_DIR}/appended/qor.dll)
file(APPEND ${WORK_DIR}/appended/qor.dll "x")
execute_process(COMMAND ${EMULATOR} ./qor-call.exe --check ${WORK_DIR}/appended/qor.dll
  WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "release: +not the bytes of qor [0-9.]+'s released library")
  message(FATAL_ERROR "a signed DLL with a byte after its signature is taken as released:\n"
    "${out}${err}")
endif()
message(STATUS "ok: a signed DLL with a byte after its signature is not the release's own")

# One byte changed: the signature no longer covers the file.
function(expect_refused_when_changed file offset what)
  get_filename_component(name ${file} NAME)
  set(changed ${WORK_DIR}/changed-${name})
  file(COPY_FILE ${file} ${changed})
  file(READ ${file} byte OFFSET ${offset} LIMIT 1 HEX)
  if(byte STREQUAL "00")
    set(other "\\377")
  else()
    set(other "\\000")
  endif()
  # The path goes to the shell as an argument of its own, never into the script's text.
  run(sh -c "printf '${other}' | dd of=\"\$1\" bs=1 seek=${offset} conv=notrunc status=none"
    sh ${changed})
  file(READ ${changed} changed_byte OFFSET ${offset} LIMIT 1 HEX)
  if(changed_byte STREQUAL byte)
    message(FATAL_ERROR "the copy's byte did not change")
  endif()
  execute_process(COMMAND ${osslsigncode} verify -CAfile ${keys}/ca.pem -in ${changed}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${what} with a changed byte still verifies")
  endif()
  message(STATUS "ok: one changed byte of ${what} fails verification")
endfunction()
expect_refused_when_changed(${signed_dll} 4096 "the DLL")

# What a rebuilder does: the signature comes off and goes on again, bit for bit.
step(${osslsigncode} remove-signature -in ${signed_dll} -out ${WORK_DIR}/removed.dll)
expect_same(${WORK_DIR}/removed.dll ${unsigned_dll} "removing the signature gives the unsigned DLL")
step(${osslsigncode} remove-signature -in ${signed_program} -out ${WORK_DIR}/removed.exe)
expect_same(${WORK_DIR}/removed.exe ${unsigned_program}
  "removing the signature gives the unsigned qor-call.exe")
file(GLOB rebuilt_zip ${REBUILT_DIR}/qor-*.zip)
file(MAKE_DIRECTORY ${WORK_DIR}/rebuilt)
run(${CMAKE_COMMAND} -E tar xf ${rebuilt_zip} WORKING_DIRECTORY ${WORK_DIR}/rebuilt)
file(GLOB_RECURSE rebuilt_dll ${WORK_DIR}/rebuilt/*qor.dll)
step(${osslsigncode} attach-signature -CAfile ${keys}/ca.pem -sigin ${signed_signature}
  -in ${rebuilt_dll} -out ${WORK_DIR}/attached.dll)
expect_same(${WORK_DIR}/attached.dll ${signed_dll}
  "the detached signature on the DLL rebuilt elsewhere gives the signed DLL")
file(GLOB_RECURSE rebuilt_program ${WORK_DIR}/rebuilt/*qor-call.exe)
step(${osslsigncode} attach-signature -CAfile ${keys}/ca.pem -sigin ${signed_program_signature}
  -in ${rebuilt_program} -out ${WORK_DIR}/attached.exe)
expect_same(${WORK_DIR}/attached.exe ${signed_program}
  "the detached signature on qor-call.exe rebuilt elsewhere gives the signed program")

# The Windows Installer package of the signed archive, signed with the same keys as a release
# signs it: it verifies, the same bytes and key sign it alike, one changed byte fails, and its
# detached signature on the unsigned package of the same archive gives the signed package.
function(package name)
  set(dir ${WORK_DIR}/msi-${name})
  step(${PYTHON} ${SOURCE_DIR}/packaging/msi.py ${signed_zip} ${dir})
  file(GLOB msi ${dir}/qor-*.msi)
  file(GLOB signature ${dir}/qor-*.msi.sig)
  set(${name}_msi ${msi} PARENT_SCOPE)
  set(${name}_msi_signature "${signature}" PARENT_SCOPE)
  set(log "${log}" PARENT_SCOPE)
endfunction()
package(unsigned)
if(unsigned_msi_signature)
  message(FATAL_ERROR "an unsigned package left a signature: ${unsigned_msi_signature}")
endif()
set_signing_environment(QOR_SIGN_PKCS12 ${keys}/signer.p12 QOR_SIGN_PASSWORD_FILE ${keys}/password)
package(signed)
package(again)
use_token()
package(token)
set_signing_environment()
expect_verified(${signed_msi} "the MSI signed with a key file verifies against the CA")
expect_verified(${token_msi} "the MSI signed on a PKCS#11 token verifies against the CA")
expect_same(${signed_msi} ${again_msi} "signing the same MSI with the same key gives the same bytes")
file(SIZE ${signed_msi} size)
math(EXPR middle "${size} / 2")
expect_refused_when_changed(${signed_msi} ${middle} "the MSI")
step(${osslsigncode} attach-signature -CAfile ${keys}/ca.pem -sigin ${signed_msi_signature}
  -in ${unsigned_msi} -out ${WORK_DIR}/attached.msi)
expect_same(${WORK_DIR}/attached.msi ${signed_msi}
  "the detached signature on the unsigned MSI of the same archive gives the signed MSI")

# SHA256SUMS, signed with an SSH key and checked as the release guide tells a user to.
# An empty passphrase is an empty argument, which a function's argument list would drop.
execute_process(COMMAND ${ssh_keygen} -q -t ed25519 -N "" -C release@qor -f ${keys}/sums
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot make an SSH key")
endif()
set(release ${WORK_DIR}/release)
file(MAKE_DIRECTORY ${release})
file(COPY ${signed_zip} ${signed_signature} ${signed_program_signature} ${signed_bom}
  DESTINATION ${release})
step(${CMAKE_COMMAND} -E env QOR_SIGN_SUMS_KEY=${keys}/sums ${SOURCE_DIR}/script/sums ${release})
file(READ ${keys}/sums.pub public_key)
file(WRITE ${keys}/allowed_signers "release@qor namespaces=\"file\" ${public_key}")
set(verify ${ssh_keygen} -Y verify -f ${keys}/allowed_signers -I release@qor -n file
  -s ${release}/SHA256SUMS.sig)
execute_process(COMMAND ${verify} INPUT_FILE ${release}/SHA256SUMS RESULT_VARIABLE rc
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the signed SHA256SUMS does not verify:\n${out}${err}")
endif()
message(STATUS "ok: the signed SHA256SUMS verifies: ${out}")
execute_process(COMMAND sha256sum --check SHA256SUMS WORKING_DIRECTORY ${release}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sums do not match the files:\n${out}")
endif()
file(READ ${release}/SHA256SUMS sums)
string(REGEX REPLACE "^[0-9a-f]" "0" forged "${sums}")
if(forged STREQUAL sums)
  string(REGEX REPLACE "^[0-9a-f]" "1" forged "${sums}")
endif()
file(WRITE ${WORK_DIR}/SHA256SUMS.changed "${forged}")
execute_process(COMMAND ${verify} INPUT_FILE ${WORK_DIR}/SHA256SUMS.changed RESULT_VARIABLE rc
  OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "a changed line of SHA256SUMS still verifies")
endif()
message(STATUS "ok: a changed line of SHA256SUMS fails verification")

# No private key in what is released, unpacked or not, nor in anything a tool printed: not
# as PEM, and not the end of the key's DER form (its private part; the modulus at its start is
# public, in the certificate).
step(${openssl} pkcs8 -topk8 -nocrypt -in ${keys}/signer.key -outform DER -out ${keys}/signer.der)
file(READ ${keys}/signer.der key_hex HEX)
string(LENGTH "${key_hex}" length)
math(EXPR from "${length} - 64")
string(SUBSTRING "${key_hex}" ${from} 64 key_tail)
file(STRINGS ${keys}/signer.p8 pem_lines REGEX "^[A-Za-z0-9+/=]+$")
list(GET pem_lines -2 pem_line)
file(GLOB_RECURSE released ${release}/* ${WORK_DIR}/signed/* ${WORK_DIR}/token/*)
foreach(file IN LISTS released)
  file(STRINGS ${file} printable)
  string(FIND "${printable}" "${pem_line}" at_pem)
  file(READ ${file} contents HEX)
  string(FIND "${contents}" "${key_tail}" at_der)
  if(printable MATCHES "PRIVATE KEY" OR NOT at_pem EQUAL -1 OR NOT at_der EQUAL -1)
    message(FATAL_ERROR "${file} holds the signing key")
  endif()
endforeach()
string(FIND "${log}" "${pem_line}" at)
if(log MATCHES "PRIVATE KEY" OR NOT at EQUAL -1)
  message(FATAL_ERROR "a tool printed key material")
endif()
message(STATUS "ok: no private key in the release files or the log")
file(REMOVE_RECURSE ${keys})
