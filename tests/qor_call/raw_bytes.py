# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Nothing of a library's answer, nor of what it writes itself, reaches the terminal raw: a
library that answers with terminal controls (a window title, a cleared screen, a control byte)
and writes them to its standard output and error as it loads has them shown escaped, as
\\xNN, in call mode and in the check's text, and as JSON's own escapes in its document (its
exact bytes beside, where they are no UTF-8), and
nothing that qor-call prints holds a control byte or a byte of no UTF-8.

Usage: raw_bytes.py LIBRARY [EMULATOR...] PROGRAM
"""
import json
import os
import re
import subprocess
import sys

from qortest import REST, arguments, check, finish, run

ANSWER = b"Result=5\x1b]0;pwned\x07\x1b[2J\x01\x7f\xc2\x9b2J\xff"
SHOWN = "Result=5\\x1b]0;pwned\\x07\\x1b[2J\\x01\\x7f\\xc2\\x9b2J\\xff"
# A control byte, C0's, DEL or C1's (U+0080 to U+009F, in UTF-8); a carriage return only where
# it is no part of a Windows line break.
RAW = re.compile(rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]|\r(?!\n)")


def raw_bytes(output):
    """What of the output a terminal would take for a control: its control bytes, and the
    bytes that are no UTF-8."""
    found = RAW.findall(output)
    try:
        output.decode("utf-8")
    except UnicodeDecodeError as error:
        found.append(output[error.start:error.end])
    return found


def main():
    args = arguments(__doc__, ("library", {}),
                     ("command", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    folder, name = os.path.split(os.path.abspath(args.library))
    library = "./" + name
    for mode, extra in (("call mode", [library, "wait=5"]), ("the check", ["--check", library]),
                        ("the JSON report", ["--check", "--json", library])):
        # The document alone on standard output; what goes to standard error is checked too.
        done = run(args.command + extra, timeout=180, cwd=folder, text=False,
                   stderr=subprocess.PIPE if mode == "the JSON report" else subprocess.STDOUT)
        output = done.stdout
        found = raw_bytes(output) + raw_bytes(done.stderr or b"")
        check(not found, "%s prints no control byte and no byte of no UTF-8" % mode,
              repr(found[:8]) + "\n" + output.decode("utf-8", "replace")[-1200:])
        if mode == "the JSON report":
            try:
                document = json.loads(output.decode("utf-8"))
            except ValueError as error:
                check(False, "the JSON report is one document", str(error))
                continue
            # The text is UTF-8, U+FFFD for the byte of none; its exact bytes are beside it.
            titles = [(c.get("title", ""), c.get("title_bytes", ""))
                      for c in document.get("checks", [])]
            check(any(ANSWER.decode("utf-8", "replace") in title and ANSWER.hex() in exact
                      for title, exact in titles),
                  "the JSON report holds the answer in JSON's escapes, and its exact bytes",
                  "\n".join("%s %s" % pair for pair in titles))
        else:
            check(SHOWN in output.decode("utf-8", "replace"),
                  "%s shows the answer escaped: %s" % (mode, SHOWN),
                  output.decode("utf-8", "replace")[-1200:])
    return finish()


if __name__ == "__main__":
    sys.exit(main())
