# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Shows script/bench_suite.py timing its three runs where each belongs: the fresh run in a
new clone, the run again in that same clone with what the first left there, and the run
elsewhere in a second clone in another folder, and each preset's build by the time until the
next one starts. It runs in a small repository of its own, whose script/test only says where
it ran and what it found there, builds two presets, the first for a second, and reports itself
green.

    check_bench_suite.py SOURCE_DIR WORK_DIR
"""

import os
import re
import shutil
import subprocess
import sys

import qortest
from qortest import arguments, check, finish

# What script/test says of each run: its folder, and whether an earlier run left its mark.
FAKE_TEST = """#!/bin/sh
seen=fresh
[ -e left-by-a-run ] && seen=again
touch left-by-a-run
mkdir -p build && head -c 1048576 /dev/zero >build/a-megabyte && ln -f build/a-megabyte build/linked
mkdir -p "$QOR_TIDY_MEMORY"
printf '%s %s\\n' "$PWD" "$seen" >>"$QOR_TIDY_MEMORY/runs"
echo "== native: configure and build"
sleep 1
echo "== windows-x64: configure and build"
echo "== tests: native windows-x64"
echo "unit    =   1.00 sec*proc (1 test)"
"""


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    repository = os.path.join(work, "repository")
    os.makedirs(os.path.join(repository, "script"))
    shutil.copy(os.path.join(args.source_dir, "script", "bench_suite.py"),
                os.path.join(repository, "script"))
    with open(os.path.join(repository, "script", "test"), "w", encoding="utf-8") as file:
        file.write(FAKE_TEST)
    os.chmod(os.path.join(repository, "script", "test"), 0o755)
    git = ["git", "-c", "user.name=qor", "-c", "user.email=qor@example.invalid", "-C", repository]
    for command in (["init", "--quiet"], ["add", "."], ["commit", "--quiet", "-m", "a tree"]):
        subprocess.run(git + command, check=True, capture_output=True)
    benched = os.path.join(work, "bench")
    done = qortest.run([sys.executable, os.path.join(repository, "script", "bench_suite.py"),
                        "--work", benched], timeout=60)
    check(done.returncode == 0 and done.stdout.count(": green") == 3,
          "the three runs are timed and green", done.stdout[-1500:])
    builds = re.findall(r"builds by preset \(configure and build\):\n +native +0 min (\d\d) s\n"
                        r" +windows-x64 +0 min (\d\d) s\n", done.stdout)
    check(len(builds) == 3 and all(int(first) >= 1 and int(second) < 1 for first, second in builds),
          "each run's builds by preset, each until the next one starts", done.stdout[-1500:])
    check(done.stdout.count("build tree after the run: 1 MB") == 3,
          "and the build tree's size, a file of two links counted once", done.stdout[-1500:])
    try:
        with open(os.path.join(benched, "clang-tidy", "runs"), encoding="utf-8") as file:
            runs = [line.split(" ") for line in file.read().split("\n") if line]
    except OSError:
        runs = []
    folders = [" ".join(run[:-1]) for run in runs]
    seen = [run[-1] for run in runs]
    check(len(runs) == 3 and folders[0] == folders[1] != folders[2] and
          seen == ["fresh", "again", "fresh"],
          "fresh in a new clone, again in that clone, elsewhere in another new clone",
          "\n".join(" ".join(run) for run in runs))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
