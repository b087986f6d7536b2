# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A sound library padded to 1 GiB, as a sparse file: --check hashes it before any child
starts, so that however long the hashing takes, no step of the child's runs out of time, and
every check holds.

    sparse_sound.py WORK_DIR LIBRARY [EMULATOR...] PROGRAM
"""

import os
import shutil
import time

from qortest import REST, arguments, check, finish, run, skip

SIZE = 2**30 + 512


def main():
    args = arguments(__doc__, ("work_dir", {}), ("library", {}),
                     ("program", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    folder = os.path.join(args.work_dir, "padded to 1 GiB")
    os.makedirs(folder, exist_ok=True)
    padded = os.path.join(folder, os.path.basename(args.library))
    shutil.copyfile(args.library, padded)
    try:
        with open(padded, "r+b") as file:
            file.truncate(SIZE)
        if os.stat(padded).st_blocks * 512 > 64 * 2**20:
            skip("this file system cannot hold a sparse file of 1 GiB cheaply")
        start = time.monotonic()
        done = run(args.program + ["--check", padded], timeout=240)
        took = time.monotonic() - start
        check(done.returncode == 0 and "checks held" in done.stdout,
              "a sound library in a sparse file of 1 GiB passes --check, in %.0f s" % took,
              done.stdout.strip().split("\n")[-1] if done.returncode == 0 else done.stdout)
    finally:
        os.unlink(padded)
    return finish()


if __name__ == "__main__":
    raise SystemExit(main())
