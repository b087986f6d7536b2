# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A library path whose file changes while qor-call runs: a thread renames a sound copy and
a damaged one over the path in turn, as fast as it can, while calls and checks run through
it. The damaged copy crashes its loader or its first call. Only a child ever loads the file,
so every run ends with exit status 0 or 1: never by a signal, nor with a page fault under
Wine. A check of a released library by its own qor-call never calls the file the release's
bytes and then reports the damaged copy's crash without saying that the file changed: every
check held, or the report says that the file changed while it was checked (and its JSON
gives no release verdict), or it checked the damaged copy throughout.

    swapped_file.py [--calls N] [--checks N] [--pause SECONDS] WORK_DIR LIBRARY
                    [EMULATOR...] PROGRAM
"""

import concurrent.futures
import json
import os
import random
import shutil
import struct
import subprocess
import threading

from damaged_files import TRAP, Elf, put
from qortest import REST, arguments, check, finish

CHANGED = "the file changed while it was checked: check it again"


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


def swap(folder, name, stop, pause):
    """Renames each copy over `name` in turn, beginning with the damaged one, until `stop` is
    set, resting up to `pause` seconds before each, so that some runs meet no swap at all."""
    target, spare = os.path.join(folder, name), os.path.join(folder, "spare")
    while True:
        for copy in ("damaged", "sound"):
            if stop.wait(random.uniform(0, pause)):
                return
            if os.path.exists(spare):
                os.unlink(spare)
            os.link(os.path.join(folder, copy), spare)
            os.replace(spare, target)

def main():
    args = arguments(__doc__, ("--calls", {"type": int, "default": 40,
                                           "help": "how many calls to run (default 40)"}),
                     ("--checks", {"type": int, "default": 0,
                                   "help": "how many checks to run (default none)"}),
                     ("--pause", {"type": float, "default": 0,
                                  "help": "the longest rest between swaps (default none)"}),
                     ("work_dir", {}), ("library", {}),
                     ("program", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    with open(args.library, "rb") as source:
        whole = source.read()
    for copy, content in (("sound", whole), ("damaged", damaged(whole))):
        with open(os.path.join(args.work_dir, copy), "wb") as file:
            file.write(content)
    name = os.path.basename(args.library)
    shutil.copyfile(os.path.join(args.work_dir, "sound"), os.path.join(args.work_dir, name))
    stop = threading.Event()
    swapper = threading.Thread(target=swap, args=(args.work_dir, name, stop, args.pause))
    swapper.start()

    def start(arguments, timeout):
        try:
            return subprocess.run(args.program + arguments, cwd=args.work_dir,
                                  capture_output=True, text=True, errors="replace",
                                  timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return None

    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            # Every other check writes the JSON document.
            checks = [pool.submit(start, ["--check"] + ["--json"] * (i % 2) + ["./" + name], 240)
                      for i in range(args.checks)]
            runs = list(pool.map(lambda _: start(["./" + name, "wait=1"], 60),
                                 range(args.calls)))
            checks = [future.result() for future in checks]
    finally:
        stop.set()
        swapper.join()
    if args.calls:
        judge_calls(runs, args.calls)
    if args.checks:
        judge_checks(checks)
    return finish()


def judge_calls(runs, count):
    """Each call ended as a program does."""
    ended = [done for done in runs if done is not None and done.returncode in (0, 1)]
    answered = sum(1 for done in ended if done.returncode == 0)
    check(len(ended) == count, "%d of %d calls through a path swapped under them ended with "
          "exit status 0 or 1 (%d answered)" % (len(ended), count, answered),
          "\n".join("exit %s: %s" % (done.returncode, (done.stdout + done.stderr)[-300:])
                    if done is not None else "no end within 60 s"
                    for done in runs if done not in ended))


def said_in_json(document):
    """What a JSON report says, in the text report's words for the same facts; None for a
    release verdict on a file that changed."""
    try:
        report = json.loads(document)
    except ValueError:
        return "no JSON document: " + document[-300:]
    if report["library"]["release"] is not None and any(
            found["id"] == "library.unchanged" for found in report["checks"]):
        return None
    words = []
    if report["library"]["release"] == "as-released":
        words.append("as released")
    elif report["library"]["release"] == "not-released":
        words.append("not the bytes of")
    if (report["failure"] or {}).get("kind") == "crashed":
        words.append("the library crashed")
    words += [found["title"] for found in report["checks"] if found["outcome"] == "failed"]
    return "\n".join(words)


def judge_checks(checks):
    """Each check's verdict agrees with what its child ran: a report that calls the file the
    release's bytes never shows the damaged copy's crash."""
    counts = {"held": 0, "changed": 0, "damaged": 0}
    wrong = []
    for done in checks:
        if done is None or done.returncode not in (0, 1):
            wrong.append("exit %s" % (done.returncode if done else "none within 240 s"))
            continue
        text = said_in_json(done.stdout) if done.args[-2] == "--json" else done.stdout
        if text is None:
            wrong.append("a release verdict in the JSON of a file that changed:\n" +
                         done.stdout[-1500:])
            continue
        text += done.stderr
        released, crashed = "as released" in text, "the library crashed" in text
        if done.returncode == 0:
            kind = "held" if released and CHANGED not in text else None
        elif CHANGED in text:
            kind = "changed"
        else:
            damaged = crashed or "the file is damaged" in " ".join(text.split())
            kind = "damaged" if "not the bytes of" in text and damaged and not released else None
        if kind is None:
            wrong.append("exit %d:\n%s" % (done.returncode, text[-1500:]))
        else:
            counts[kind] += 1
    check(not wrong, "%d checks of a path swapped under them: %d held as released, %d said "
          "that the file changed, %d checked the damaged copy" %
          (len(checks), counts["held"], counts["changed"], counts["damaged"]), "\n".join(wrong))

if __name__ == "__main__":
    raise SystemExit(main())
