# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The analysis remembers only what it found clean, and analyses a unit again once anything
that its analysis reads has changed: on a unit of its own, with a header and a configuration
of its own, a second run analyses nothing anew; a finding planted in the header fails the run,
and again on the next run; and a change of the configuration alone analyses the unit again.

    check_tidy_cache.py SOURCE_DIR WORK_DIR
"""

import json
import os
import shutil
import sys

import qortest
from qortest import arguments, check, finish

CLEAN = "namespace planted {\nstruct Wide {\n  explicit Wide(int value) : value_(value) {}\n" \
        "  int value_;\n};\n}  // namespace planted\n"
FOUND = CLEAN.replace("explicit Wide", "Wide")
CONFIG = ("Checks: '-*,google-explicit-constructor%s'\nWarningsAsErrors: '*'\n"
          "HeaderFilterRegex: '.*'\n")


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    unit = os.path.join(work, "unit")
    os.makedirs(unit)
    with open(os.path.join(unit, "unit.cpp"), "w", encoding="utf-8") as file:
        file.write('#include "wide.h"\n\nint Value() { return planted::Wide(1).value_; }\n')
    with open(os.path.join(work, "compile_commands.json"), "w", encoding="utf-8") as file:
        json.dump([{"directory": unit, "file": os.path.join(unit, "unit.cpp"),
                    "arguments": ["clang++", "-std=c++20", "-c", "unit.cpp", "-o", "unit.o"]}],
                  file)

    def write(name, text):
        with open(os.path.join(unit, name), "w", encoding="utf-8") as file:
            file.write(text)

    def analysis():
        return qortest.run([sys.executable, os.path.join(args.source_dir, "tests", "lint",
                                                          "tidy_cached.py"),
                            work, "/unit/unit\\.cpp$", "2"], timeout=60)

    write(".clang-tidy", CONFIG % "")
    # (what changed, the header, the configuration, the exit status, what the run must say)
    steps = [("a first run", CLEAN, "", 0, "1 analysed anew"),
             ("a second run with nothing changed", CLEAN, "", 0, "0 analysed anew"),
             ("a finding planted in the header", FOUND, "", 1, "google-explicit-constructor"),
             ("the same finding, on the next run", FOUND, "", 1, "1 analysed anew"),
             ("the header mended", CLEAN, "", 0, "0 analysed anew"),
             ("a change of the configuration alone", CLEAN, ",misc-unused-using-decls", 0,
              "1 analysed anew")]
    for what, header, checks, status, said in steps:
        write("wide.h", header)
        write(".clang-tidy", CONFIG % checks)
        result = analysis()
        check(result.returncode == status and said in result.stdout,
              "%s: exit %d" % (what, result.returncode), result.stdout)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
