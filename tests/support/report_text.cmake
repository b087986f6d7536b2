# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# qor_report_matches(TEXT EXPECT VARIABLE): whether qor-call's TEXT matches EXPECT. The report
# wraps its long lines, so the words of one line may run on to the next: EXPECT matches the
# text as it is, or with each break and the indentation after it made one space.
function(qor_report_matches text expect variable)
  string(REGEX REPLACE "\r?\n +" " " folded "${text}")
  if("${text}" MATCHES "${expect}" OR "${folded}" MATCHES "${expect}")
    set(${variable} TRUE PARENT_SCOPE)
  else()
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()
