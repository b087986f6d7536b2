# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Closes a run of the suite: the tests that were skipped, grouped by the reason each one
gave, and the count of the run, from CTest's JUnit report.

    skips.py JUNIT_REPORT [--reference | --elsewhere]

A test that can never run on a build is not registered there, so every skip is a condition
that can change, and says which. Two kinds fail the run instead: a skip that gives no reason,
and, on the reference system (Debian 12, where script/test has just run script/bootstrap), a
skip for a tool that the bootstrap installs, which says so with "script/bootstrap". With
neither flag, this system is the reference when /etc/os-release says Debian 12.
"""

import collections
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

BOOTSTRAP = "script/bootstrap"
# Reasons that name a file of the builds read the same for every build.
BUILDS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build") + "/"


def reference_system(path="/etc/os-release"):
    try:
        with open(path, encoding="utf-8") as file:
            release = dict(line.rstrip("\n").split("=", 1) for line in file if "=" in line)
    except OSError:
        return False
    return release.get("ID") == "debian" and release.get("VERSION_ID", "").strip('"') == "12"


def reason_of(case):
    """The last 'skipped: ' line of what the test printed, or None."""
    out = case.findtext("system-out") or ""
    said = [line[len("skipped: "):].strip() for line in out.split("\n")
            if line.startswith("skipped: ")]
    if not said:
        return None
    return re.sub(r"build/[^/]+/\.\./", "build/", said[-1].replace(BUILDS, "build/"))


def summarise(report, reference):
    """The lines to print, and whether the run holds."""
    root = ElementTree.parse(report).getroot()
    counts = collections.Counter()
    by_reason = collections.defaultdict(list)
    for case in root.iter("testcase"):
        status = case.get("status")
        if status == "notrun" and case.find("skipped") is not None:
            by_reason[reason_of(case)].append(case.get("name"))
            counts["skipped"] += 1
        elif status == "run":
            counts["passed"] += 1
        else:
            counts["failed"] += 1
    lines = []
    holds = True
    if by_reason:
        lines.append("Skipped, by reason:")
    for reason, names in sorted(by_reason.items(), key=lambda item: (-len(item[1]), item[0] or "")):
        verdict = ""
        if reason is None:
            verdict, holds = "  FAILED: a skip must say why", False
        elif reference and BOOTSTRAP in reason:
            verdict, holds = "  FAILED: the bootstrap installs it on this system", False
        shown = ", ".join(sorted(names)[:4]) + (", and %d more" % (len(names) - 4) if len(names) > 4 else "")
        lines.append("- %s (%d: %s)%s" % (reason or "no reason given", len(names), shown, verdict))
    lines.append("tests: %d passed, %d failed, %d skipped"
                 % (counts["passed"], counts["failed"], counts["skipped"]))
    return lines, holds


def main(argv):
    flags = [a for a in argv[1:] if a.startswith("--")]
    files = [a for a in argv[1:] if not a.startswith("--")]
    if len(files) != 1 or not set(flags) <= {"--reference", "--elsewhere"} or len(flags) > 1:
        print(__doc__, file=sys.stderr)
        return 2
    reference = reference_system() if not flags else flags == ["--reference"]
    try:
        lines, holds = summarise(files[0], reference)
    except (OSError, ElementTree.ParseError) as error:
        # CTest ended before it wrote the report whole: its own words above say why.
        print("skips: no report of the run to read (%s)" % error)
        return 1
    print("\n".join(lines))
    return 0 if holds else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
