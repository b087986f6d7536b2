# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Shows that a rule changed in the rules' table but not in the library's code fails the
Python host test, which runs the table's cases against the built library: each case plants
one change into a copy of the table, and the test must fail naming that command.

    planted_rules.py SOURCE_DIR LIBRARY WORK_DIR
"""

import os
import sys

import qortest
from qortest import arguments, check, finish

# (the row's start as the table writes it, its replacement, what the report must name)
CASES = [
    ('"wait=5"                         5           Result=5 ',
     '"wait=5"                         5           Result=6 ', '"wait=5"'),
    ('"k=12abc"                        12          Result=12 ',
     '"k=12abc"                        0           Result=0  ', '"k=12abc"'),
    ('"k"*196 "=42"                    42          Result=42 ',
     '"k"*196 "=42"                    0           Result=0  ', '"k"*196 "=42"'),
]


def main():
    args = arguments(__doc__, ("source_dir", {}), ("library", {}), ("work_dir", {}))
    source_dir, library, work_dir = (os.path.abspath(a) for a in (
        args.source_dir, args.library, args.work_dir))
    with open(os.path.join(source_dir, "command", "rules.txt"), encoding="utf-8") as file:
        table = file.read()
    os.makedirs(work_dir, exist_ok=True)
    for number, (old, new, named) in enumerate(CASES, 1):
        if old not in table:
            check(False, "the table has no row %r to change" % old)
            continue
        planted = os.path.join(work_dir, "rules-%d.txt" % number)
        with open(planted, "w", encoding="utf-8") as file:
            file.write(table.replace(old, new, 1))
        environment = dict(os.environ, QOR_RULES=planted, QOR_LIBRARY=library,
                           PYTHONPATH=os.path.join(source_dir, "tests", "support"),
                           PYTHONDONTWRITEBYTECODE="1")
        result = qortest.run([sys.executable, "-m", "unittest", "test_qor"],
                             cwd=os.path.join(source_dir, "python"), env=environment, timeout=50)
        report = [line for line in result.stdout.split("\n") if named in line and "FAIL" in line]
        ok = result.returncode != 0 and bool(report)
        check(ok, "%s planted in the table" % new.strip(),
              "\n".join(report) if ok else result.stdout)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
