# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Hands qor-call files that no loader should take, made from the real library: cut short at
many lengths, as an interrupted copy leaves it, with bytes of its headers changed, and random
ones, all from a fixed seed. Each must end qor-call with its own exit status 1 and a message
in plain words, never with a signal or a crash inside the loader.

Usage: damaged_files.py WORK_DIR LIBRARY [EMULATOR...] PROGRAM
"""
import os
import random
import subprocess
import sys


def main():
    work_dir, library = sys.argv[1], sys.argv[2]
    command = sys.argv[3:]
    os.makedirs(work_dir, exist_ok=True)
    with open(library, "rb") as source:
        whole = source.read()
    generator = random.Random(20261224)

    cases = []
    for length in sorted({0, 1, 3, 4, 16, 52, 63, 64, 100, 1000, 3000,
                          len(whole) // 4, len(whole) // 2, len(whole) - 1}):
        cases.append(("cut to %d bytes" % length, whole[:length], "cut short|empty|damaged"))
    for i in range(12):
        changed = bytearray(whole)
        for _ in range(1 + i % 4):
            at = generator.randrange(0, min(len(whole), 512))
            changed[at] = generator.randrange(256)
        cases.append(("headers changed, %d" % i, bytes(changed), ""))
    for i in range(8):
        size = generator.randrange(1, 8192)
        noise = bytes(generator.randrange(256) for _ in range(size))
        cases.append(("random, %d bytes" % size, noise, ""))
        cases.append(("its first 64 bytes, then random", whole[:64] + noise, ""))

    failures = 0
    for number, (what, content, expect) in enumerate(cases):
        suffix = ".dll" if library.endswith(".dll") else ".so"
        path = os.path.join(work_dir, "damaged-%02d%s" % (number, suffix))
        with open(path, "wb") as file:
            file.write(content)
        run = subprocess.run(command + [path, "wait=1"], capture_output=True, text=True,
                             errors="replace", timeout=60, check=False)
        said = run.stderr.strip().replace("\n", " | ")
        ok = run.returncode == 1 and "qor-call: cannot load" in run.stderr
        if expect and ok:
            ok = any(word in run.stderr for word in expect.split("|"))
        # A changed byte may leave a file that still loads and answers; that is no failure.
        if not ok and not expect and run.returncode == 0 and "Result=1" in run.stdout:
            ok, said = True, "still loads and answers"
        print("%s: %s (exit %d): %s" % ("ok" if ok else "FAILED", what, run.returncode, said))
        failures += not ok
    print("%d of %d damaged files handled" % (len(cases) - failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
