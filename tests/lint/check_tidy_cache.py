# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The analysis remembers only what it found clean, and analyses a unit again once anything
that its analysis reads has changed: on a unit of its own, with a header and a configuration
of its own, a second run analyses nothing anew; a finding planted in the header fails the run,
and again on the next run; a change of the configuration alone, of a compile command alone (a
warning flag, which leaves the preprocessed text as it was) and of clang-tidy's version alone
each analyse the unit again; and a clone of the tree in another folder, with a build of its
own, analyses nothing anew. The unit's file is compiled twice, and analysed once.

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
    environment = dict(os.environ, QOR_TIDY_MEMORY=os.path.join(work, "memory"))

    # A clang-tidy that gives another version and otherwise is the real one.
    real = shutil.which("clang-tidy")
    other = os.path.join(work, "other-clang-tidy")
    os.makedirs(other)
    with open(os.path.join(other, "clang-tidy"), "w", encoding="utf-8") as file:
        file.write('#!/bin/sh\nif [ "$1" = --version ]; then echo "LLVM version 99 (planted)"; '
                   'exit 0; fi\nexec "%s" "$@"\n' % real)
    os.chmod(os.path.join(other, "clang-tidy"), 0o755)

    def tree_at(tree, flags):
        """A tree of one unit, with the build's compilation database in tree/build."""
        unit = os.path.join(tree, "unit")
        os.makedirs(os.path.join(tree, "build"), exist_ok=True)
        os.makedirs(unit, exist_ok=True)
        with open(os.path.join(unit, "unit.cpp"), "w", encoding="utf-8") as file:
            file.write('#include "wide.h"\n\nint Value() { return planted::Wide(1).value_; }\n')
        with open(os.path.join(tree, "build", "compile_commands.json"), "w",
                  encoding="utf-8") as file:
            # Compiled by two targets, as a file of the tree's can be: analysed once.
            json.dump([{"directory": unit, "file": os.path.join(unit, "unit.cpp"),
                        "arguments": ["clang++", "-std=c++20", "-I" + unit, define] + flags +
                                     ["-c", os.path.join(unit, "unit.cpp"), "-o", "unit.o"]}
                       for define in ("-DTARGET=1", "-DTARGET=2")], file)
        return unit

    def write(unit, name, text):
        with open(os.path.join(unit, name), "w", encoding="utf-8") as file:
            file.write(text)

    def analysis(tree, version):
        path = (other + os.pathsep if version else "") + os.environ.get("PATH", "")
        return qortest.run([sys.executable, os.path.join(os.path.abspath(args.source_dir),
                                                          "tests", "lint", "tidy_cached.py"),
                            os.path.join(tree, "build"), "/unit/unit\\.cpp$", "2"],
                           timeout=60, cwd=tree, env=dict(environment, PATH=path))

    # Folders whose names clang escapes where it writes them.
    here = os.path.join(work, "tree ü")
    elsewhere = os.path.join(work, 'a "clone" (2), é', "tree")
    # (what changed, the tree, the header, the configuration, the compile command's own flags,
    # whether clang-tidy gives another version, the exit status, what the run must say)
    unused = ",misc-unused-using-decls"
    steps = [("a first run", here, CLEAN, "", [], False, 0, "1 analysed anew"),
             ("a second run with nothing changed", here, CLEAN, "", [], False, 0,
              "0 analysed anew"),
             ("a finding planted in the header", here, FOUND, "", [], False, 1,
              "google-explicit-constructor"),
             ("the same finding, on the next run", here, FOUND, "", [], False, 1,
              "1 analysed anew"),
             ("the header mended", here, CLEAN, "", [], False, 0, "0 analysed anew"),
             ("a change of the configuration alone", here, CLEAN, unused, [], False, 0,
              "1 analysed anew"),
             ("a warning flag added to the compile command alone", here, CLEAN, unused,
              ["-Wshadow"], False, 0, "1 analysed anew"),
             ("another version of clang-tidy alone", here, CLEAN, unused, ["-Wshadow"], True, 0,
              "1 analysed anew"),
             ("a clone in another folder", elsewhere, CLEAN, unused, ["-Wshadow"], True, 0,
              "0 analysed anew")]
    for what, tree, header, checks, flags, version, status, said in steps:
        unit = tree_at(tree, flags)
        write(unit, "wide.h", header)
        write(unit, ".clang-tidy", CONFIG % checks)
        result = analysis(tree, version)
        check(result.returncode == status and said in result.stdout,
              "%s: exit %d" % (what, result.returncode), result.stdout)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
