# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Shows that check_links.py fails on what it must catch and passes what GitHub resolves: the
tree's own Markdown files are copied into WORK_DIR, each case plants one line into a copy, and
the check must name that line, or stay silent.

    planted_links.py SOURCE_DIR WORK_DIR
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# (file the line goes into, the line, None if the link holds, else what the report must say)
CASES = [
    ("README.md", "See [the guide](docs/no-such-guide.md).", "there is no docs/no-such-guide.md"),
    ("README.md", "See [below](#no-such-heading).", "README.md has no heading whose anchor is #no-such-heading"),
    ("docs/labview.md", "Back to [the top](../README.md#no-such-heading).",
     "README.md has no heading whose anchor is #no-such-heading"),
    ("docs/labview.md", "[Out](../../elsewhere.md)", "it leads out of"),
    ("README.md", "[A folder](docs/#top)", "names a heading, but docs is no Markdown file"),
    ("README.md", "[ref]: docs/missing.md", "there is no docs/missing.md"),
    ("README.md", "A link whose text [runs over\ntwo lines](docs/gone.md).", "there is no docs/gone.md"),
    # What GitHub resolves must hold: punctuation dropped, code marks gone, case folded, the
    # second of two equal headings with -1, other sites and code left alone.
    ("README.md", "## Hello, World! (`x`) & More\n\n[here](#hello-world-x--more)", None),
    ("README.md", "## Twice\n\n## Twice\n\n[second](#twice-1) [first](#twice)", None),
    ("README.md", "[site](https://example.invalid/nowhere) `[code](nowhere.md)`", None),
    ("README.md", "```\n[in a block](nowhere.md)\n```", None),
    ("docs/labview.md", "[up](../LICENSE) [self](#using-qor-from-labview)", None),
]


def check(root):
    result = subprocess.run([sys.executable, os.path.join(HERE, "check_links.py"), root],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=60)
    return result.returncode, result.stdout


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir, work_dir = (os.path.abspath(a) for a in argv[1:])
    shutil.rmtree(work_dir, ignore_errors=True)
    tree = os.path.join(work_dir, "tree")
    for folder, folders, files in os.walk(source_dir):
        relative = os.path.relpath(folder, source_dir)
        if relative == ".":
            folders[:] = [f for f in folders if f != "build"]
        folders[:] = [f for f in folders if not f.startswith(".")]
        for name in files:
            if name.endswith(".md") or relative == "." and name == "LICENSE":
                os.makedirs(os.path.join(tree, relative), exist_ok=True)
                shutil.copy(os.path.join(folder, name), os.path.join(tree, relative, name))

    failed = 0
    rc, output = check(tree)
    if rc != 0:
        print("FAILED: the tree's own copy does not pass:\n" + output)
        return 1
    for number, (name, line, expected) in enumerate(CASES, 1):
        case = os.path.join(work_dir, "case-%d" % number)
        shutil.copytree(tree, case)
        with open(os.path.join(case, name), "a", encoding="utf-8") as file:
            file.write("\n" + line + "\n")
        rc, output = check(case)
        if expected is None:
            ok = rc == 0
        else:
            ok = rc == 1 and expected in output and output.startswith(name + ":")
        failed += not ok
        print("%s: %s in %s" % ("ok" if ok else "FAILED", line.replace("\n", " / "), name))
        print("    " + output.strip().replace("\n", "\n    "))
    print("%d of %d cases held" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
