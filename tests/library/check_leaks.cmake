# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Runs the leak host under valgrind's memcheck twice. Keeping every answer must lose exactly
# the blocks it reports, of exactly their bytes, all allocated by QOR_Function, and nothing
# else; freeing every answer must lose nothing. Blocks still reachable at exit may only be the
# C++ runtime's own (its start-up allocations), never the library's.
# Usage: cmake -DVALGRIND=... -DHOST=... -P check_leaks.cmake

# Memory errors fail either run; leaks are judged below, from the report. A C host frees the
# new[] block with free(), which is the matching call here (new[] is malloc underneath) but
# which memcheck would report as a mismatch by rule.
function(run_memcheck mode out_report out_stdout)
  execute_process(
    COMMAND ${VALGRIND} --tool=memcheck --leak-check=full --show-leak-kinds=all
      --errors-for-leak-kinds=none --show-mismatched-frees=no --num-callers=30 --error-exitcode=99 ${HOST} ${mode}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE report RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "valgrind ${mode}: exit ${rc}\n${report}")
  endif()
  set(${out_report} "${report}" PARENT_SCOPE)
  set(${out_stdout} "${stdout}" PARENT_SCOPE)
endfunction()

function(leak_total report kind out_bytes out_blocks)
  if(report MATCHES "${kind}: ([0-9,]+) bytes in ([0-9,]+) blocks")
    string(REPLACE "," "" bytes "${CMAKE_MATCH_1}")
    string(REPLACE "," "" blocks "${CMAKE_MATCH_2}")
  else()
    set(bytes 0)
    set(blocks 0)
  endif()
  set(${out_bytes} ${bytes} PARENT_SCOPE)
  set(${out_blocks} ${blocks} PARENT_SCOPE)
endfunction()

# Each loss record: its header line and the stack below it, up to the blank line.
function(loss_records report kind out)
  string(REGEX MATCHALL "[0-9,]+ bytes in [0-9,]+ blocks are ${kind}[^\n]*\n(==[0-9]+== +(at|by) [^\n]*\n)*"
    records "${report}")
  set(${out} "${records}" PARENT_SCOPE)
endfunction()

# Keeping every answer.
run_memcheck(keep report stdout)
if(NOT stdout MATCHES "kept ([0-9]+) blocks of ([0-9]+) bytes")
  message(FATAL_ERROR "leak host printed no count:\n${stdout}")
endif()
set(kept_blocks ${CMAKE_MATCH_1})
set(kept_bytes ${CMAKE_MATCH_2})
message(STATUS "kept ${kept_blocks} answers, ${kept_bytes} bytes")
leak_total("${report}" "definitely lost" bytes blocks)
message(STATUS "definitely lost: ${bytes} bytes in ${blocks} blocks")
if(NOT blocks EQUAL kept_blocks OR NOT bytes EQUAL kept_bytes)
  message(FATAL_ERROR "expected ${kept_bytes} bytes in ${kept_blocks} blocks lost\n${report}")
endif()
loss_records("${report}" "definitely lost" records)
foreach(record IN LISTS records)
  # The exported function hands straight on to qor::Call, so either may head the stack.
  if(NOT record MATCHES "QOR_Function|qor::Call")
    message(FATAL_ERROR "a lost block that QOR_Function did not hand out:\n${record}")
  endif()
endforeach()
foreach(kind "indirectly lost" "possibly lost")
  leak_total("${report}" "${kind}" bytes blocks)
  if(NOT blocks EQUAL 0)
    message(FATAL_ERROR "${kind}: ${bytes} bytes in ${blocks} blocks\n${report}")
  endif()
endforeach()
loss_records("${report}" "still reachable" records)
foreach(record IN LISTS records)
  if(record MATCHES "QOR_Function|qor::")
    message(FATAL_ERROR "the library left a block reachable:\n${record}")
  endif()
endforeach()

# Freeing every answer.
run_memcheck(free report stdout)
foreach(kind "definitely lost" "indirectly lost" "possibly lost")
  leak_total("${report}" "${kind}" bytes blocks)
  if(NOT blocks EQUAL 0)
    message(FATAL_ERROR "freeing every answer, still ${kind}: ${bytes} bytes in ${blocks} blocks\n${report}")
  endif()
endforeach()
if(NOT report MATCHES "ERROR SUMMARY: 0 errors")
  message(FATAL_ERROR "memcheck found errors:\n${report}")
endif()
message(STATUS "freeing every answer: nothing lost")
