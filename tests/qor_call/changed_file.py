# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A library file that changes while it is checked, once the check has read it and while its
child loads it, as a package's upgrade changes one: a link at the path made to name another
copy, and one byte of the file written again in place. Each check says that the file changed
("the file changed while it was checked") and fails, and its document gives no release
verdict; the same check of a file left alone holds. The library is a sound one whose first load takes 3 s, and which
makes a file when it starts to load, so that each change falls inside the check.

Usage: changed_file.py WORK_DIR LIBRARY [EMULATOR...] PROGRAM
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import time

from qortest import REST, arguments, check, finish

CHANGED = "the file changed while it was checked: check it again"
TIME_LIMIT = 180


def retarget(folder):
    """The link at the path made to name the other copy."""
    os.symlink("other.so", os.path.join(folder, "next"))
    os.replace(os.path.join(folder, "next"), os.path.join(folder, "library.so"))


def rewrite(folder):
    """The library's last byte written again, as it was, in place."""
    with open(os.path.join(folder, "copy.so"), "r+b") as file:
        file.seek(-1, os.SEEK_END)
        last = file.read(1)
        file.seek(-1, os.SEEK_END)
        file.write(last)


def checked(command, folder, change, json_report):
    """The check of the link in `folder`, with `change` made once its child is loading."""
    marker = os.path.join(folder, "loading")
    if os.path.exists(marker):
        os.unlink(marker)
    environment = dict(os.environ, QOR_TEST_LOADING=marker)
    environment.pop("QOR_TEST_LOADED", None)
    process = subprocess.Popen(command + ["--check"] + ["--json"] * json_report +
                               ["./library.so"], cwd=folder, env=environment,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               errors="replace")
    try:
        deadline = time.monotonic() + TIME_LIMIT
        while change is not None and not os.path.exists(marker) and time.monotonic() < deadline:
            if process.poll() is not None:
                break
            time.sleep(0.01)
        if change is not None and os.path.exists(marker):
            change(folder)
        out, err = process.communicate(timeout=max(1, deadline - time.monotonic()))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, out, err


def judged(command, folder, library, what, change, json_report):
    """One check of a copy of `library` in `folder`, with `change` made in its course."""
    os.makedirs(folder)
    for name in ("copy.so", "other.so"):
        shutil.copyfile(library, os.path.join(folder, name))
    os.symlink("copy.so", os.path.join(folder, "library.so"))
    status, out, err = checked(command, folder, change, json_report)
    if change is None:
        check(status == 0 and CHANGED not in out, "%s: every check held" % what, out[-1500:])
    elif not json_report:
        # The text, as the document, gives no verdict on the release of a file that changed.
        said = " ".join(out.split())
        check(status == 1 and CHANGED in said and "release: not known: " + CHANGED in said and
              "not the bytes of" not in said and "as released" not in said,
              "%s: the check says that the file changed, and fails, with no release verdict"
              % what, out[-1500:])
    else:
        try:
            report = json.loads(out)
        except ValueError:
            report = {"library": {"release": "no document"}, "checks": []}
        check(status == 1 and report["library"]["release"] is None and
              any(c["id"] == "library.unchanged" and c["outcome"] == "failed"
                  for c in report["checks"]),
              "%s: the document fails library.unchanged, with no release verdict" % what,
              out[-1500:] + err[-500:])


def main():
    args = arguments(__doc__, ("work_dir", {}), ("library", {}),
                     ("command", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    runs = [("a file left alone", None, False)] + [
        (what, change, json_report)
        for what, change in (("a link made to name another copy", retarget),
                             ("a byte written again in place", rewrite))
        for json_report in (False, True)]
    # Each check waits out the library's slow load: they run side by side.
    with concurrent.futures.ThreadPoolExecutor(len(runs)) as pool:
        for done in [pool.submit(judged, args.command, os.path.join(work, str(i)), args.library,
                                 what, change, json_report)
                     for i, (what, change, json_report) in enumerate(runs)]:
            done.result()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
