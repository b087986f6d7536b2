# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# The release's targets, from packaging/targets.txt: QOR_TARGETS, the archives' names in the
# table's order, and for each NAME the variables QOR_TARGET_<NAME>_<COLUMN> (PRESET, LOADER,
# DEB, RPM, WHEEL, WORDS), empty where the table has -. Its own variables begin with _qor_,
# since an include shares the scope of whoever includes it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/targets.txt _qor_rows REGEX "^[^#]")
set(QOR_TARGETS)
foreach(_qor_row IN LISTS _qor_rows)
  string(REGEX MATCH "^([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +(.+)$" _qor_row
    "${_qor_row}")
  list(APPEND QOR_TARGETS ${CMAKE_MATCH_1})
  set(_qor_index 2)
  foreach(_qor_column PRESET LOADER DEB RPM WHEEL WORDS)
    set(_qor_value "${CMAKE_MATCH_${_qor_index}}")
    if(_qor_value STREQUAL "-")
      set(_qor_value "")
    endif()
    set(QOR_TARGET_${CMAKE_MATCH_1}_${_qor_column} "${_qor_value}")
    math(EXPR _qor_index "${_qor_index} + 1")
  endforeach()
endforeach()
unset(_qor_rows)
unset(_qor_row)
unset(_qor_index)
unset(_qor_column)
unset(_qor_value)
