# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# Sourced by each script before it reads its arguments: with -h or --help first, it prints the
# comment at the top of the script, which is what the script does and how it is called, to
# standard output, and ends the script with status 0.
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '4,/^\([^#]\|# shellcheck\)/{/^\([^#]\|# shellcheck\)/d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
