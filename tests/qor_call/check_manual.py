# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Holds qor-call's manual page against its usage text, both ways: every option of either
must be in the other, and --help must print the text and exit 0. Planted cases then show
the comparison failing on an option left out of either.

    check_manual.py MANUAL_PAGE [EMULATOR...] PROGRAM
"""

import re
import subprocess
import sys

import qortest
from qortest import REST, arguments, check, finish

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def options(text):
    return set(OPTION.findall(text))


def manual_text(roff):
    """The page's words, with roff's escaped hyphens as hyphens and its comments left out."""
    lines = [line for line in roff.split("\n") if not line.startswith('.\\"')]
    return "\n".join(lines).replace("\\-", "-")


def compare(usage, manual):
    in_usage, in_manual = options(usage), options(manual_text(manual))
    return (["%s is in the usage text but not in the manual page" % o for o in sorted(in_usage - in_manual)] +
            ["%s is in the manual page but not in the usage text" % o for o in sorted(in_manual - in_usage)])


def main():
    args = arguments(__doc__, ("manual", {"metavar": "MANUAL_PAGE"}),
                     ("program", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    with open(args.manual, encoding="utf-8") as file:
        manual = file.read()
    result = qortest.run(args.program + ["--help"], stderr=subprocess.PIPE, timeout=50)
    usage = result.stdout
    check(result.returncode == 0 and usage.startswith("usage: "),
           "--help prints the usage text to standard output and exits 0 (exit %d)" % result.returncode)
    problems = compare(usage, manual)
    for problem in problems:
        check(False, problem)
    if not problems:
        check(True, "the manual page and the usage text name the same options: "
               + ", ".join(sorted(options(usage))))
    # (what is planted, the usage text and the manual page with it, what must be named)
    planted = [
        ("the manual page without --version", usage,
         re.sub(r"\.TP\n\.B \\-\\-version\n", ".TP\n", manual).replace("\\-\\-version", ""),
         "--version is in the usage text but not in the manual page"),
        ("an option --yaml in the usage text", usage + "  --yaml     prints YAML\n", manual,
         "--yaml is in the usage text but not in the manual page"),
        ("an option --verbose in the manual page", usage, manual + ".TP\n.B \\-\\-verbose\n",
         "--verbose is in the manual page but not in the usage text"),
    ]
    for what, planted_usage, planted_manual, expected in planted:
        found = compare(planted_usage, planted_manual)
        check(found == [expected], "planted %s: %s" % (what, "; ".join(found) or "nothing found"))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
