# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Runs the README's code as a reader would, against a fresh build.

A code block right after a line `<!-- file: NAME -->` is written to NAME; a block right after
`<!-- run -->` is run with sh, in order, in a folder laid out like the repository's root
(`entry/`, `python/`, `build/native/bin/`), where the build folder is the fresh one.

    readme_snippets.py README SOURCE_DIR BIN_DIR WORK_DIR             run every snippet
    readme_snippets.py README SOURCE_DIR BIN_DIR WORK_DIR --with FILE  instead, compile FILE
        with the README's C# files and run it with Mono (its own checks decide)
    ... --null-answer   BIN_DIR holds a library that answers every call with null, as on an
        exhausted heap: each snippet must then fail cleanly, with status 1 and a word on the
        memory, rather than crash; a FILE run with --with is told so by the same argument

Prints a line per snippet and closes with the count; exits 77 when a tool the snippets need is
missing, so that the test is reported as skipped rather than passed.
"""

import os
import re
import shutil
import subprocess
import sys

SKIPPED = 77
TIME_LIMIT = 40  # seconds a snippet may take; the slowest waits a quarter of a second


def blocks(readme):
    """(marker, argument, code) for every marked block, in order."""
    pattern = re.compile(r"^<!-- (file: (\S+)|run) -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)
    for match in pattern.finditer(readme):
        yield ("file" if match.group(2) else "run"), match.group(2), match.group(3)


def lay_out(source_dir, bin_dir, work_dir):
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(os.path.join(work_dir, "build", "native"))
    for name in ("entry", "python"):
        os.symlink(os.path.join(source_dir, name), os.path.join(work_dir, name))
    os.symlink(bin_dir, os.path.join(work_dir, "build", "native", "bin"))


def judge(rc, output, null_answer):
    """Whether a snippet did what it should: succeed, or on a null answer fail cleanly."""
    if not null_answer:
        return rc == 0
    return rc == 1 and "memory" in output.lower()


def run(command, work_dir):
    result = subprocess.run(command, shell=True, cwd=work_dir, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=TIME_LIMIT)
    return result.returncode, result.stdout


def main(argv):
    options = argv[5:]
    null_answer = "--null-answer" in options
    if null_answer:
        options.remove("--null-answer")
    if len(argv) < 5 or options and (len(options) != 2 or options[0] != "--with"):
        print(__doc__, file=sys.stderr)
        return 2
    readme_path, source_dir, bin_dir, work_dir = (os.path.abspath(a) for a in argv[1:5])
    extra = os.path.abspath(options[1]) if options else None
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    snippets = list(blocks(readme))
    needs = {"cc"} | ({"mcs", "mono"} if any(n and n.endswith(".cs") for _, n, _ in snippets) else set())
    missing = sorted(tool for tool in needs if shutil.which(tool) is None)
    if missing:
        print("skipped: the README's snippets need " + ", ".join(missing))
        return SKIPPED

    lay_out(source_dir, bin_dir, work_dir)
    passed = failed = 0
    for marker, name, code in snippets:
        if marker == "file":
            with open(os.path.join(work_dir, name), "w", encoding="utf-8") as f:
                f.write(code)
            print("wrote " + name)
            continue
        if extra is not None:
            continue
        rc, output = run(code, work_dir)
        ok = judge(rc, output, null_answer)
        passed, failed = passed + ok, failed + (not ok)
        print("%s: %s" % ("ok" if ok else "FAILED", code.strip().replace("\n", "; ")))
        print("    " + output.strip().replace("\n", "\n    "))
    if extra is None and passed + failed == 0:
        print("FAILED: the README has no snippet to run")
        failed += 1

    if extra is not None:
        cs_files = [name for marker, name, _ in snippets if name and name.endswith(".cs")]
        program = os.path.splitext(os.path.basename(extra))[0]
        rc, output = run("mcs -nologo -out:%s.exe -main:%s %s '%s' && "
                         "LD_LIBRARY_PATH=build/native/bin mono %s.exe%s"
                         % (program, program, " ".join(cs_files), extra, program,
                            " --null-answer" if null_answer else ""), work_dir)
        ok = rc == 0 and bool(cs_files)
        passed, failed = passed + ok, failed + (not ok)
        print("%s: %s with the README's %s" % ("ok" if ok else "FAILED", program, ", ".join(cs_files)))
        print("    " + output.strip().replace("\n", "\n    "))

    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
