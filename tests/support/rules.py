# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The table of the command's rules, command/rules.txt, for the scripts of the suite.

CMake reads the same table for the C++ programs (cmake/rules.cmake); its header says how a
row is written.
"""

import os
import re
from dataclasses import dataclass

# QOR_RULES names another copy, as the planted cases of the suite do.
TABLE = os.environ.get("QOR_RULES") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "command", "rules.txt")

_PIECE = r'"(?:[^"\\]|\\.)*"(?:\*[0-9]+)?'
_ROW = re.compile(r"^(null|%s(?: %s)*)  +([0-9]+)  +(Result=-?[0-9]+)  +(-|[0-9]+)  +(.+)$"
                  % (_PIECE, _PIECE))
_ESCAPES = {"t": b"\t", "n": b"\n", "v": b"\v", "f": b"\f", "r": b"\r", "\\": b"\\", '"': b'"'}


@dataclass(frozen=True)
class Rule:
    command: bytes | None  # None: no command at all
    source: str            # as the table writes it
    wait: int              # how long the call blocks, in milliseconds
    answer: str
    draw: int | None       # what the generator gives for the case; None: no draw
    rule: str
    line: int


def _piece(text, where):
    match = re.fullmatch(r'"(.*)"(?:\*([0-9]+))?', text)
    body, count = match.group(1), int(match.group(2) or 1)
    out = bytearray()
    at = 0
    while at < len(body):
        if body[at] != "\\":
            out += body[at].encode("latin-1")
            at += 1
        elif re.match(r"x[0-9A-Fa-f]{2}", body[at + 1:at + 4]):
            out.append(int(body[at + 2:at + 4], 16))
            at += 4
        elif body[at + 1:at + 2] in _ESCAPES:
            out += _ESCAPES[body[at + 1]]
            at += 2
        else:
            raise ValueError("%s: %s is no escape of the table's" % (where, body[at:at + 2]))
    return bytes(out) * count


def read(path=TABLE):
    """Every row of the table, in its order."""
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            where = "%s:%d" % (path, number)
            match = _ROW.match(line)
            if match is None:
                raise ValueError("%s: not COMMAND  WAIT  ANSWER  DRAW  RULE: %s" % (where, line))
            source, wait, answer, draw, rule = match.groups()
            command = None if source == "null" else b"".join(
                _piece(piece, where) for piece in re.findall(_PIECE, source))
            rows.append(Rule(command, source, int(wait), answer,
                             None if draw == "-" else int(draw), rule, number))
    return rows


def write_corpus(folder):
    """Each command of the table as a file of FOLDER, for the fuzzer to start from; no command
    at all has no bytes to write."""
    os.makedirs(folder, exist_ok=True)
    for row in read():
        if row.command is not None:
            with open(os.path.join(folder, "rule_line_%d" % row.line), "wb") as seed:
                seed.write(row.command)


if __name__ == "__main__":
    import sys
    if len(sys.argv) != 3 or sys.argv[1] != "corpus":
        sys.exit("usage: rules.py corpus FOLDER")
    write_corpus(sys.argv[2])
