# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Every shell script of script/ answers --help (and -h) at once with what it does and how it
is called, on standard output, with status 0, and does nothing else: a script that took the
option for work would install, build or test until its time ran out, or write elsewhere.

    check_help.py SOURCE_DIR
"""

import os
import sys

from qortest import arguments, check, finish, run

TIME_LIMIT = 10  # seconds: printing a comment takes milliseconds, any real work far longer


def main():
    args = arguments(__doc__, ("source_dir", {}))
    folder = os.path.join(args.source_dir, "script")
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as file:
            if not file.readline().startswith(b"#!/usr/bin/env bash"):
                continue
        for option in ("--help", "-h"):
            done = run([path, option], timeout=TIME_LIMIT, stderr=None)
            text = done.stdout
            check(done.returncode == 0 and text.strip() and not text.startswith("SPDX") and
                  "shellcheck" not in text and not text.startswith("#"),
                  "script/%s %s prints its usage and exits 0" % (name, option),
                  "exit %d\n%s" % (done.returncode, text))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
