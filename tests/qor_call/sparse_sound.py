# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A sound library padded past 4 GiB, as a sparse file, which a 32-bit program reads only with
64-bit offsets: it loads and answers, and every check holds, in no more time than a library
of its real size takes, for no file of that size is hashed; and its JSON says so in the note,
where the hash has no value. Its size alone says that it is not the release's bytes.

    sparse_sound.py [--size BYTES] WORK_DIR LIBRARY [EMULATOR...] PROGRAM
"""

import json
import os
import re
import shutil
import time

from qortest import REST, arguments, check, finish, run, skip


def main():
    args = arguments(__doc__, ("--size", {"type": int, "default": 2**32 + 512}),
                     ("work_dir", {}), ("library", {}),
                     ("program", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    folder = os.path.join(args.work_dir, "padded")
    os.makedirs(folder, exist_ok=True)
    padded = os.path.join(folder, os.path.basename(args.library))
    shutil.copyfile(args.library, padded)
    try:
        with open(padded, "r+b") as file:
            file.truncate(args.size)
        if os.stat(padded).st_blocks * 512 > 64 * 2**20:
            skip("this file system cannot hold a sparse file of 4 GiB cheaply")
        done = run(args.program + [padded, "wait=5"], timeout=60)
        check(done.returncode == 0 and done.stdout.startswith("Result=5  ("),
              "a sound library in a sparse file of %d bytes answers wait=5" % args.size, done.stdout)
        start = time.monotonic()
        done = run(args.program + ["--check", padded], timeout=200)
        took = time.monotonic() - start
        # Its size alone says that it is not the release's bytes, which the report says too.
        check(done.returncode == 0 and "checks held" in done.stdout
              and "not computed: the file holds 4.0 GiB" in done.stdout
              and re.search(r"^  release: +not the bytes of qor ", done.stdout, re.M),
              "it passes --check, unhashed and not the release's bytes, in %.0f s" % took,
              done.stdout.strip().split("\n")[-1] if done.returncode == 0 else done.stdout)
        done = run(args.program + ["--check", "--json", padded], timeout=200)
        try:
            library = json.loads(done.stdout)["library"]
        except (ValueError, KeyError):
            library = {}
        check(done.returncode == 0 and "sha256" in library and library["sha256"] is None and
              "not computed: the file holds 4.0 GiB" in (library.get("sha256_note") or "") and
              library.get("release") == "not-released",
              "its document has no SHA-256, says why in the note, and is not-released",
              done.stdout[-1500:])
    finally:
        os.unlink(padded)
    return finish()


if __name__ == "__main__":
    raise SystemExit(main())
