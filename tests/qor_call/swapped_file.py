# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A library path whose file changes while qor-call runs: a thread renames a sound copy and
a damaged one over the path in turn, as fast as it can, while calls run through it. The
damaged copy crashes its loader or its first call. Only a child ever loads the file, so
every run ends with exit status 0 or 1: never by a signal, nor with a page fault under Wine.

    swapped_file.py WORK_DIR LIBRARY [EMULATOR...] PROGRAM
"""

import concurrent.futures
import os
import struct
import subprocess
import threading

from damaged_files import TRAP, Elf, put
from qortest import REST, arguments, check, finish

RUNS = 40


def damaged(whole):
    """The library with an undefined instruction where its code starts: QOR_Function's first
    for ELF, the entry point for PE, which the load calls."""
    if whole[:4] == b"\177ELF":
        elf = Elf(whole)
        _, function = elf.symbol("QOR_Function")
        return put(whole, elf.file_offset(function & ~1), elf.code_at(function, loop=False))
    pe = struct.unpack_from("<I", whole, 0x3c)[0]
    entry = struct.unpack_from("<I", whole, pe + 24 + 16)[0]
    table = pe + 24 + struct.unpack_from("<H", whole, pe + 20)[0]
    for i in range(struct.unpack_from("<H", whole, pe + 6)[0]):
        size, rva, _, raw = struct.unpack_from("<IIII", whole, table + i * 40 + 8)
        if rva <= entry < rva + size:
            return put(whole, entry - rva + raw, TRAP[62])  # x86 and x64 alike
    raise ValueError("no section holds the entry point")


def swap(folder, name, stop):
    """Renames each copy over `name` in turn, until `stop` is set."""
    target, spare = os.path.join(folder, name), os.path.join(folder, "spare")
    while not stop.is_set():
        for copy in ("sound", "damaged"):
            if os.path.exists(spare):
                os.unlink(spare)
            os.link(os.path.join(folder, copy), spare)
            os.replace(spare, target)


def main():
    args = arguments(__doc__, ("work_dir", {}), ("library", {}),
                     ("program", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    os.makedirs(args.work_dir, exist_ok=True)
    with open(args.library, "rb") as source:
        whole = source.read()
    for copy, content in (("sound", whole), ("damaged", damaged(whole))):
        with open(os.path.join(args.work_dir, copy), "wb") as file:
            file.write(content)
    name = os.path.basename(args.library)
    stop = threading.Event()
    swapper = threading.Thread(target=swap, args=(args.work_dir, name, stop))
    swapper.start()

    def call(_):
        try:
            return subprocess.run(args.program + ["./" + name, "wait=1"], cwd=args.work_dir,
                                  capture_output=True, text=True, errors="replace",
                                  timeout=60, check=False)
        except subprocess.TimeoutExpired:
            return None

    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            runs = list(pool.map(call, range(RUNS)))
    finally:
        stop.set()
        swapper.join()
    ended = [done for done in runs if done is not None and done.returncode in (0, 1)]
    answered = sum(1 for done in ended if done.returncode == 0)
    check(len(ended) == RUNS, "%d of %d calls through a path swapped under them ended with "
          "exit status 0 or 1 (%d answered)" % (len(ended), RUNS, answered),
          "\n".join("exit %s: %s" % (done.returncode, (done.stdout + done.stderr)[-300:])
                    if done is not None else "no end within 60 s"
                    for done in runs if done not in ended))
    return finish()


if __name__ == "__main__":
    raise SystemExit(main())
