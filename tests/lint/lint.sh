#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
# The checks that keep the tree as it is written: layout, static analysis, shell scripts and
# Python. Each prints what it found, naming the file, and fails on any finding.
# Usage: tests/lint/lint.sh format [--in-place]|tidy BUILD_DIR|tidy-windows WORK_DIR RULES_DIR|keys|shell|python|cmake|reuse|links
#   format --in-place formats the files instead (script/format);
#   tidy analyses what BUILD_DIR's compile_commands.json builds of the project's own sources;
#   tidy-windows analyses the Windows-only sources for the MinGW-w64 and MSVC targets; each
#   analyses again only a unit that changed since it was found clean (tidy_cached.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

# The project's own folders; build trees and fuzzer artifacts are not sources.
folders=(command entry host tests bench fuzz python script cmake packaging .ci)

sources() {
  find "${folders[@]}" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort
}

jobs=${QOR_LINT_JOBS:-$(nproc)}

case ${1:-} in
  format)
    mapfile -t files < <(sources)
    if [[ ${2:-} == --in-place ]]; then
      clang-format --style=file -i "${files[@]}"
      echo "lint: formatted ${#files[@]} C and C++ files"
    else
      clang-format --style=file --dry-run --Werror "${files[@]}"
      echo "lint: ${#files[@]} C and C++ files are formatted"
    fi
    ;;
  tidy)
    build_dir=${2:?tidy needs the build folder}
    # Only this tree's translation units; GoogleTest's own are not ours to analyse. The
    # folder's name is a regular expression's text there: a "(" in it must match itself. A
    # unit is analysed again only when what its analysis reads changed since it was found
    # clean, in this clone or any other, as a second run finds most of them.
    # shellcheck disable=SC2016 # the $ is one of the characters that sed escapes
    escaped=$(printf '%s' "$source_dir" | sed 's/[][\.*^$(){}+?|]/\\&/g')
    python3 tests/lint/tidy_cached.py "$build_dir" \
      "^$escaped/(command|entry|host|tests|bench|fuzz)/" "$jobs"
    ;;
  tidy-windows)
    work_dir=${2:?tidy-windows needs a work folder}
    # The rules' table as the build generates it, which the check's sources include.
    rules_dir=${3:?tidy-windows needs the folder of the generated table of rules}
    compiler=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ ||
      true)
    if [[ -z $compiler ]]; then
      echo "skipped: no MinGW-w64 compiler for the headers (script/bootstrap windows)"
      exit 0
    fi
    # clang takes the MinGW-w64 target's headers and libstdc++'s from where its GCC looks for
    # them, but not GCC's own intrinsics, which only GCC understands: clang has its own.
    mapfile -t system_dirs < <("$compiler" -E -x c++ -v - </dev/null 2>&1 |
      sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p' |
      grep -E '/include/c\+\+|mingw32/include$')
    flags=(-std=c++20 -DQOR_BUILD -I. -I"$rules_dir" -Ientry -Icommand -Ihost -Itests/library
      -Ibench)
    for dir in "${system_dirs[@]}"; do flags+=(-isystem "$dir"); done
    mapfile -t files < <(sources | grep '_windows\.cpp$')
    mkdir -p "$work_dir"
    {
      echo "["
      for file in "${files[@]}"; do
        printf '{"directory": "%s", "file": "%s", "arguments": ["clang++", "--target=x86_64-w64-mingw32", ' \
          "$source_dir" "$file"
        printf '"%s", ' "${flags[@]}"
        printf '"-c", "%s"]},\n' "$file"
      done
      # The MSVC-style host has no C runtime at all, so it needs no headers but qor's.
      printf '{"directory": "%s", "file": "tests/hosts/msvc_host.c", "arguments": ["clang", ' "$source_dir"
      printf '"--target=x86_64-pc-windows-msvc", "-ffreestanding", "-Ientry", "-c", "tests/hosts/msvc_host.c"]}\n'
      echo "]"
    } >"$work_dir/compile_commands.json"
    python3 tests/lint/tidy_cached.py "$work_dir" . "$jobs"
    ;;
  reuse)
    # Every file says whose it is and under which licence (REUSE): a header where the format
    # has comments, .reuse/dep5 for the rest; build folders are git's to ignore.
    reuse lint
    ;;
  keys)
    # No private key of any kind is ever committed; the tests make their own and delete them.
    if grep -rlE -e '-----BEGIN ([A-Z0-9]+ )*PRIVATE KEY-----' "${folders[@]}" keys docs ./*.md; then
      echo "lint: the files above hold a private key" >&2
      exit 1
    fi
    echo "lint: no private key in the tree"
    ;;
  shell)
    # Every script, found by its first line: new ones are checked without being listed.
    scripts=()
    while IFS= read -r file; do
      if head -n 1 "$file" | grep -Eq '^#!(/usr/bin/env (ba)?sh|/bin/(ba)?sh)'; then
        scripts+=("$file")
      fi
    done < <(find "${folders[@]}" -type f | sort)
    # Following what each one sources, as script/help.sh.
    shellcheck -x "${scripts[@]}"
    echo "lint: ${#scripts[@]} shell scripts pass shellcheck"
    ;;
  python)
    mapfile -t files < <(find "${folders[@]}" -type f -name '*.py' | sort)
    pyflakes3 "${files[@]}"
    echo "lint: ${#files[@]} Python files pass pyflakes"
    ;;
  cmake)
    python3 tests/lint/check_cmake.py . "${folders[@]}"
    ;;
  links)
    # Every relative link and #anchor of the Markdown files points somewhere.
    PYTHONPATH=tests/support python3 tests/docs/check_links.py .
    ;;
  *)
    echo "usage: $0 format [--in-place]|tidy BUILD_DIR|tidy-windows WORK_DIR RULES_DIR|keys|shell|python|cmake|reuse|links" >&2
    exit 2
    ;;
esac
