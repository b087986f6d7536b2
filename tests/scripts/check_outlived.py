# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""script/outlived.py, which script/test runs CTest under, ends and names every process that
the run left behind, and passes the command's status on when it left none: a daemon that its
parent left, named with the test that started it; one that ignores the request to end; one
below another; and one that ends on its own a moment after the command does, which is no
leftover.

    check_outlived.py SOURCE_DIR WORK_DIR
"""

import os
import shutil
import sys

from qortest import arguments, check, finish, run

# seconds: each process that outlives its command is waited for that long, twice at most
GRACE = "0.5"


def alive(pid):
    """Whether the process runs, as anything but a zombie."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as file:
            stat = file.read()
    except OSError:
        return False
    return stat[stat.rindex(b")") + 2:].split()[0] != b"Z"


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    outlived = [sys.executable, os.path.join(args.source_dir, "script", "outlived.py"),
                "--grace", GRACE]

    done = run(outlived + ["sh", "-c", "(sleep 0.2 &); exit 3"], timeout=30)
    check(done.returncode == 3 and not done.stdout,
          "the command's status passes on, and a process that ends a moment later is no "
          "leftover", "exit %d\n%s" % (done.returncode, done.stdout))

    pids = os.path.join(work, "pids")
    # A daemon's double fork, under a test's name; one that ignores SIGTERM; a daemon's child.
    script = ('(QOR_TEST=planted/daemon_test sleep 300 & echo $! >>"$0");'
              '(trap "" TERM; sleep 301 & echo $! >>"$0"; wait) &'
              '(sh -c \'sleep 302 & echo $! >>"$0"; wait\' "$0" &);'
              'sleep 0.2')
    done = run(outlived + ["sh", "-c", script, pids], timeout=30)
    with open(pids, encoding="utf-8") as file:
        started = [int(line) for line in file.read().split()]
    said = done.stdout
    check(done.returncode == 1 and "sh has ended, but " in said and
          all("\n  %d sleep 30" % pid in said for pid in started) and
          "sleep 300, started in planted/daemon_test" in said,
          "each process left behind is named, with the test that started it, and fails the run",
          "exit %d\n%s" % (done.returncode, said))
    check(len(started) == 3 and not any(alive(pid) for pid in started),
          "and each is ended: the one that ignores SIGTERM too",
          " ".join("%d%s" % (pid, " (alive)" if alive(pid) else "") for pid in started))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
