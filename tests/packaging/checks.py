# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""What the packages' checks share: running a tool, and a line for each check."""
import subprocess
import sys

SKIP = 77


def run(command, **options):
    """The command's output; the check fails with it when the command does."""
    done = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if done.returncode != 0:
        sys.exit("FAILED: %s (exit %d)\n%s%s" % (" ".join(command), done.returncode,
                                                 done.stdout, done.stderr))
    return done.stdout


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if not ok:
        sys.exit(1)
