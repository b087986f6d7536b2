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


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        manual = file.read()
    result = subprocess.run(argv[2:] + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=50)
    usage = result.stdout
    failed = 0

    def report(ok, what):
        nonlocal failed
        failed += not ok
        print("%s: %s" % ("ok" if ok else "FAILED", what))

    report(result.returncode == 0 and usage.startswith("usage: "),
           "--help prints the usage text to standard output and exits 0 (exit %d)" % result.returncode)
    problems = compare(usage, manual)
    for problem in problems:
        report(False, problem)
    if not problems:
        report(True, "the manual page and the usage text name the same options: "
               + ", ".join(sorted(options(usage))))
    # (what is planted, the usage text and the manual page with it, what must be named)
    planted = [
        ("the manual page without --version", usage,
         re.sub(r"\.TP\n\.B \\-\\-version\n", ".TP\n", manual).replace("\\-\\-version", ""),
         "--version is in the usage text but not in the manual page"),
        ("an option --json in the usage text", usage + "  --json     prints JSON\n", manual,
         "--json is in the usage text but not in the manual page"),
        ("an option --verbose in the manual page", usage, manual + ".TP\n.B \\-\\-verbose\n",
         "--verbose is in the manual page but not in the usage text"),
    ]
    for what, planted_usage, planted_manual, expected in planted:
        found = compare(planted_usage, planted_manual)
        report(found == [expected], "planted %s: %s" % (what, "; ".join(found) or "nothing found"))
    total = 2 + len(planted) + max(len(problems) - 1, 0)
    print("%d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
