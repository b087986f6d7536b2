# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""What every Python check of the suite shares: its arguments, a line for each check, the
skip, running a program, and the closing count that CTest's log and script/test read.

A check prints "ok: WHAT" or "FAILED: WHAT" for each thing it tries, with what it saw
indented below, and closes with "N passed, N failed". It exits 0 when nothing failed, 1 when
something did, and SKIP (which CTest reports as skipped) when it cannot run here, having
said why on a line that begins "skipped: ".
"""

import argparse
import os
import re
import subprocess
import sys
import time

# No byte code is left in the source tree, whichever way a check is started.
sys.dont_write_bytecode = True

SKIP = 77

# The nargs of the arguments that end the line, which may begin with '-' themselves: an
# emulator's own options (qemu-arm -L SYSROOT), a program's.
REST = argparse.REMAINDER

_counts = {"passed": 0, "failed": 0}


def arguments(doc, *specs, argv=None):
    """The check's arguments, read by argparse from specs of (names, options) pairs; doc, the
    check's own docstring, is its help."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for names, options in specs:
        names = names if isinstance(names, tuple) else (names,)
        parser.add_argument(*names, **options)
    return parser.parse_args(argv)


def check(ok, what, output="", quiet=False):
    """Counts and prints one check, with what it saw below (when it failed only, if quiet);
    returns whether it held."""
    _counts["passed" if ok else "failed"] += 1
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if output and output.strip() and not (ok and quiet):
        print("    " + output.strip().replace("\n", "\n    "))
    sys.stdout.flush()
    return ok


def require(ok, what, output="", quiet=False):
    """As check, but a failure ends the check: what follows builds on it."""
    if not check(ok, what, output, quiet):
        sys.exit(finish())


def skip(reason):
    """Ends the check as skipped, saying why."""
    print("skipped: " + reason)
    sys.exit(SKIP)


# The check's own time limit, which CTest gives it (QOR_TEST_TIMEOUT, the test's TIMEOUT), less
# a margin: a program that would outlive it fails the check in its words, before CTest kills
# the check. By hand, without the variable, two minutes.
_DEADLINE = time.monotonic() + float(os.environ.get("QOR_TEST_TIMEOUT", "125")) - 5


def run(command, timeout=None, **options):
    """The finished program, its output and error together as text, unless options say
    otherwise; a program that outlives its time limit, or what is left of the check's, fails
    the check."""
    left = max(1.0, _DEADLINE - time.monotonic())
    timeout = left if timeout is None else min(timeout, left)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.STDOUT)
    options.setdefault("text", True)
    try:
        return subprocess.run(command, timeout=timeout, check=False, **options)
    except subprocess.TimeoutExpired as expired:
        require(False, "%s did not end within %d s" % (_shown(command), timeout),
                _text(expired.output))
        raise  # not reached: require ends the check


def must_run(command, **options):
    """A program's standard output, when it succeeds; otherwise the check fails with all that
    it said."""
    options.setdefault("stderr", subprocess.PIPE)
    done = run(command, **options)
    if done.returncode != 0:
        require(False, "%s (exit %d)" % (_shown(command), done.returncode),
                _text(done.stdout) + _text(done.stderr))
    return done.stdout


def failures():
    """How many checks have failed so far."""
    return _counts["failed"]


def finish():
    """Prints the closing count; the check's exit status."""
    print("%d passed, %d failed" % (_counts["passed"], _counts["failed"]))
    sys.stdout.flush()
    return 1 if _counts["failed"] or not _counts["passed"] else 0


def release_version(archive):
    """The version that a release archive's name carries (qor-1.0.0-linux-x86_64.tar.gz), so
    that a check names the build's version rather than one written by hand."""
    match = re.match(r"qor-([0-9]+\.[0-9]+\.[0-9]+)-", os.path.basename(archive))
    require(match is not None, "the archive's name carries a version: " + archive)
    return match.group(1)


def library_named(report):
    """The path and the release verdict that a qor-call report's Library section gives (in
    --check, or before the answers of a call given no library), each None when it has none."""
    found = [re.search(r"^  %s +(.*)$" % label, report, re.M) for label in ("path:", "release:")]
    return tuple(match.group(1) if match else None for match in found)


def _shown(command):
    return command if isinstance(command, str) else " ".join(str(word) for word in command)


def _text(output):
    if output is None:
        return ""
    return output if isinstance(output, str) else output.decode("utf-8", "replace")
