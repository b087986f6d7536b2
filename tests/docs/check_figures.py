# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Holds the figures that the guides state against what this build measures: each figure is
found in its guide by the words around it, and fails when it is off by more than its margin.
A guide that no longer says the words fails too, so that a reworded figure is not left
unchecked; the guides' old figures, planted back into a copy of the text, must fail.

    check_figures.py SOURCE_DIR LIBRARY BUILD_DIR QOR_CALL

LIBRARY is the native build's libqor.so, BUILD_DIR the build whose tests' time limits are
read (ctest --show-only), QOR_CALL its qor-call, whose largest hashed file is measured.
"""

import collections
import ctypes
import json
import os
import re
import subprocess
import sys

from qortest import arguments, check, finish, must_run

CALLS = 20000
DAY = 24 * 60 * 60


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def heap_in_use(libc):
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def bytes_per_kept_answer(library):
    """What the heap holds for each answer that the host never releases: the longest answer,
    as a loop that calls and keeps every answer leaves them."""
    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = MallInfo2
    qor = ctypes.CDLL(library)
    qor.QOR_Function.restype = ctypes.c_void_p
    qor.QOR_Function.argtypes = [ctypes.c_char_p]
    command = b"k=-2147483648"
    # The list is made first, so that only the answers grow the heap while it is measured.
    kept = [0] * (CALLS + 100)
    for i in range(100):
        kept[i] = qor.QOR_Function(command)
    before = heap_in_use(libc)
    for i in range(100, CALLS + 100):
        kept[i] = qor.QOR_Function(command)
    per_call = (heap_in_use(libc) - before) / CALLS
    for block in kept:
        libc.free(ctypes.c_void_p(block))
    return per_call


def largest_hashed(qor_call, work_dir, mebibytes):
    """`mebibytes` when qor-call hashes a file of that many MiB and not one of a byte more
    (its report then has the SHA-256, or says why there is none), one more when it hashes
    both, one less when it hashes neither."""
    path = os.path.join(work_dir, "sparse-figure")
    said = []
    for size in (mebibytes << 20, (mebibytes << 20) + 1):
        with open(path, "wb") as file:
            file.truncate(size)
        done = subprocess.run([qor_call, "--check", "--json", path], capture_output=True,
                              text=True, timeout=120, check=False)
        try:
            said.append(json.loads(done.stdout)["library"]["sha256"] is not None)
        except (ValueError, KeyError, TypeError):
            said.append(None)
    os.unlink(path)
    return mebibytes + (0 if said == [True, False] else 1 if said[1] else -1)


def time_limits(build_dir):
    """The time limit that most tests have, and the longest, in seconds."""
    shown = must_run(["ctest", "--show-only=json-v1"], cwd=build_dir, timeout=60)
    limits = []
    for test in json.loads(shown)["tests"]:
        for prop in test.get("properties", []):
            if prop["name"] == "TIMEOUT":
                limits.append(float(prop["value"]))
    return collections.Counter(limits).most_common(1)[0][0], max(limits)


MINUTES = {"a minute": 60, "two minutes": 120, "five minutes": 300, "ten minutes": 600}


def minutes(text):
    return MINUTES.get(text, None)


def main():
    args = arguments(__doc__, ("source_dir", {}), ("library", {}), ("build_dir", {}),
                     ("qor_call", {}))
    source_dir, library, build_dir = (os.path.abspath(a) for a in (
        args.source_dir, args.library, args.build_dir))
    with open(os.path.join(source_dir, "docs/checking.md"), encoding="utf-8") as file:
        guide = re.search(r"It hashes a file of up to ([0-9]+) MiB", re.sub(r"\s+", " ", file.read()))
    hashed = largest_hashed(args.qor_call, build_dir, int(guide[1])) if guide else 0
    kept = bytes_per_kept_answer(library)
    usual, longest = time_limits(build_dir)
    help_text = must_run([args.qor_call, "--help"], timeout=60)
    patience = re.search(r"\(default: ([0-9.]+) s\)", help_text)
    # (guide, the words with the figure as a group, how the words read as a number, the
    # measured value, the margin it may be off by, what the figure is)
    figures = [
        ("docs/labview.md", r"to ([0-9]+) bytes on 64-bit Linux", float, kept, 0.1,
         "the heap's bytes for each answer kept"),
        ("docs/labview.md", r"a call a second keeps about ([0-9.]+) MB a day", float,
         kept * DAY / 1e6, 0.1, "a day of answers kept, one a second"),
        ("CONTRIBUTING.md", r"a time limit that fits its work: (a minute|[a-z]+ minutes) unless",
         minutes, usual, 0, "the time limit of most tests, in seconds"),
        ("CONTRIBUTING.md", r"and at most (a minute|[a-z]+ minutes)\b", minutes, longest, 0,
         "the longest time limit of a test, in seconds"),
        ("docs/checking.md", r"It hashes a file of up to ([0-9]+) MiB", float, hashed, 0,
         "the largest file that qor-call hashes, in MiB"),
        ("docs/checking.md", r"each step has its own time limit \(([0-9]+) s beyond its waits",
         float, float(patience[1]) if patience else 0, 0,
         "qor-call's patience with a step, as its --help says, in seconds"),
    ]
    texts = {}
    for guide in {figure[0] for figure in figures}:
        with open(os.path.join(source_dir, guide), encoding="utf-8") as file:
            texts[guide] = re.sub(r"\s+", " ", file.read())
    for ok, said in judge(figures, texts):
        check(ok, said)
    # The old figures of the guides, planted back: each must fail.
    planted = [("docs/labview.md", "to 32 bytes on", "to 19 bytes on"),
               ("docs/labview.md", "about 2.8 MB a day", "about 1.6 MB a day"),
               ("CONTRIBUTING.md", "its work: a minute unless", "its work: two minutes unless"),
               ("CONTRIBUTING.md", "at most ten minutes", "at most a minute"),
               ("docs/checking.md", "up to 64 MiB", "up to 63 MiB"),
               ("docs/checking.md", "time limit (10 s beyond", "time limit (5 s beyond")]
    for guide, old, new in planted:
        copy = dict(texts, **{guide: texts[guide].replace(old, new)})
        verdicts = [ok for ok, _ in judge(figures, copy)]
        ok = old in texts[guide] and verdicts.count(False) == 1
        check(ok, "planted %r for %r in %s: %s" % (new, old, guide,
                                                  "fails" if ok else "not as the only failure"))
    return finish()


def judge(figures, texts):
    """(held, what was found) of each figure, in the guides' texts."""
    for guide, words, reading, measured, margin, what in figures:
        found = re.search(words, texts[guide])
        stated = reading(found.group(1)) if found else None
        if stated is None:
            yield False, "%s: no longer says %r: reword the check with it" % (guide, words)
        else:
            yield (abs(stated - measured) <= margin * abs(measured),
                   "%s: %s: the guide says %s, and this build measures %.4g (margin %d%%)" % (
                       guide, what, found.group(1), measured, margin * 100))


if __name__ == "__main__":
    sys.exit(main())
