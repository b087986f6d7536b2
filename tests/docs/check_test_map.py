# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The suite's map, tests/README.md, names in its table every folder that holds a test: each
folder whose CMakeLists.txt registers one, and each that holds a test's script or source,
inside tests/ or outside it (fuzz/, bench/, python/). A folder inside tests/ is named by its
path from there, or by its own name beside its parent's; one outside, by its path from the
root.

Usage: check_test_map.py SOURCE_DIR
"""
import os
import re
import sys

from qortest import arguments, check, finish, require

REGISTERS = re.compile(r"^\s*(qor_add_\w+|add_test)\(", re.M)
TEST_FILE = re.compile(r"^(test_\w+\.py|check_\w+\.(py|cmake)|\w+_(test|fuzz|bench)\.(cpp|py))$")
NOT_SOURCE = {".git", "build", "node_modules", "LICENSES", ".reuse"}


def folders_with_tests(source_dir):
    """Each folder, from the root, that registers a test or holds a test's file."""
    found = []
    for folder, folders, files in os.walk(source_dir):
        folders[:] = sorted(f for f in folders if f not in NOT_SOURCE)
        registers = False
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as file:
                registers = REGISTERS.search(file.read()) is not None
        if registers or any(TEST_FILE.match(name) for name in files):
            found.append(os.path.relpath(folder, source_dir).replace(os.sep, "/"))
    return found


def main():
    args = arguments(__doc__, ("source_dir", {}))
    with open(os.path.join(args.source_dir, "tests", "README.md"), encoding="utf-8") as file:
        rows = [line for line in file if line.startswith("| `")]
    require(rows, "tests/README.md has a table of folders")
    named = set(re.findall(r"`([\w./-]+/)`", "".join(rows)))
    for folder in folders_with_tests(args.source_dir):
        if folder == "tests":
            continue  # the map's own folder, whose CMakeLists.txt registers the suite-wide check
        inside = folder[len("tests/"):] if folder.startswith("tests/") else None
        names = {inside + "/", inside.rsplit("/", 1)[-1] + "/"} if inside else {folder + "/"}
        check(names & named, "the map names %s/" % folder)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
