# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Shows script/skips.py, which closes every run of script/test, failing the run on planted
skips: one for a tool that the bootstrap installs, on the reference system and off it, and
one that says so on its last "skipped:" line of two; one that gives no reason; and a report
cut short; and grouping the skips of several builds by their reason.

    check_skips.py SOURCE_DIR WORK_DIR
"""

import os
import sys
from xml.sax.saxutils import escape

import qortest
from qortest import arguments, check, finish

CASE = '<testcase name="%s" status="%s">%s<system-out>%s</system-out></testcase>'
SKIPPED = '<skipped message="SKIP_RETURN_CODE=77"/>'
PASSED = CASE % ("native/python_test", "run", "", "ok\n")
MISSING_VALIDATOR = "skipped: CycloneDX's validator is missing (script/bootstrap installs it)\n"

# (what is planted, the flag, the test cases, the exit status, what the summary must say)
CASES = [
    ("a skip for a tool that the bootstrap installs, on the reference system", "--reference",
     [PASSED, CASE % ("native/sbom_test", "notrun", SKIPPED, MISSING_VALIDATOR)],
     1, "FAILED: the bootstrap installs it on this system"),
    ("a skip whose last line gives its reason, after an earlier one", "--reference",
     [PASSED, CASE % ("native/sbom_test", "notrun", SKIPPED,
                      "skipped: a first try found no validator\nlooked again\n" +
                      MISSING_VALIDATOR)],
     1, "FAILED: the bootstrap installs it on this system"),
    ("the same skip on another system", "--elsewhere",
     [PASSED, CASE % ("native/sbom_test", "notrun", SKIPPED, MISSING_VALIDATOR)],
     0, "tests: 1 passed, 0 failed, 1 skipped"),
    ("a skip that gives no reason", "--elsewhere",
     [PASSED, CASE % ("native/deb_test", "notrun", SKIPPED, "made the packages\n")],
     1, "- no reason given (1: native/deb_test)  FAILED: a skip must say why"),
    ("skips of two builds for one reason", "--reference",
     [PASSED] + [CASE % (name, "notrun", SKIPPED, "skipped: needs SOURCE/build/%s/../linux-armhf/"
                         "bin/libqor.so.1, which this run did not build\n" % name.split("/")[0])
                 for name in ("linux-armv7/qor_call_explains_armhf",
                              "linux-aarch64/qor_call_explains_armhf")],
     0, "- needs build/linux-armhf/bin/libqor.so.1, which this run did not build (2: "),
]


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}))
    source_dir, work_dir = os.path.abspath(args.source_dir), os.path.abspath(args.work_dir)
    os.makedirs(work_dir, exist_ok=True)
    for number, (what, flag, cases, status, expected) in enumerate(CASES, 1):
        report = os.path.join(work_dir, "junit-%d.xml" % number)
        with open(report, "w", encoding="utf-8") as file:
            file.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite>%s</testsuite>\n'
                       % "".join(cases).replace("SOURCE", escape(source_dir)))
        result = qortest.run([sys.executable, os.path.join(source_dir, "script", "skips.py"),
                              report, flag], timeout=30)
        check(result.returncode == status and expected in result.stdout,
              "%s: exit %d" % (what, result.returncode), result.stdout)
    # A run that CTest ended before it wrote its report whole still fails, and says so.
    cut = os.path.join(work_dir, "junit-cut.xml")
    with open(cut, "w", encoding="utf-8") as file:
        file.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite><testcase name="a"')
    result = qortest.run([sys.executable, os.path.join(source_dir, "script", "skips.py"), cut,
                          "--elsewhere"], timeout=30)
    check(result.returncode == 1 and "no report of the run to read" in result.stdout,
          "a report cut short: exit %d" % result.returncode, result.stdout)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
