# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Shows that the checks of the Markdown files fail on what they must catch, and pass what is
right: the tree's own Markdown files are copied into WORK_DIR, each case plants a change into a
copy, and the check must name it, or stay silent.

    planted_docs.py links SOURCE_DIR WORK_DIR           check_links.py, on planted links
    planted_docs.py blocks SOURCE_DIR BIN_DIR WORK_DIR  doc_snippets.py, on planted code blocks
    planted_docs.py tables SOURCE_DIR WORK_DIR          check_rule_tables.py, on planted rows of
        the guides' tables of commands and of the rules' table
"""

import glob
import os
import re
import shutil
import sys

import qortest
from guides import markdown_files
from qortest import arguments, check, finish

HERE = os.path.dirname(os.path.abspath(__file__))

# (file the line goes into, the line, None if the link holds, else what the report must say)
LINK_CASES = [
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


# (file, text to replace or None to add at the end, its replacement, what the report must say)
BLOCK_CASES = [
    ("README.md", None, "```sh\necho planted\n```", "a block that is neither run nor marked shown only"),
    ("README.md", None, "~~~sh\necho planted\n~~~", "a block that is neither run nor marked shown only"),
    ("README.md", None, "*Shown only: planted.*\n```sh\necho planted\n```",
     "marked, but not in SHOWN_ONLY"),
    ("docs/hosts.md", "*Shown only: MSVC, in a Windows command prompt; the suite links so with "
     "`lld-link`.*\n", "", "no block marked shown only begins cl /DQOR_IMPORT"),
    ("README.md", "<!-- run: ci test -->\n", "", "no block is the step test of ci"),
    ("README.md", None, "<!-- run: apt nowhere -->\n```sh\ntrue\n```",
     "run: apt nowhere names no step of the states' table"),
    ("README.md", None, "<!-- run: nowhere -->\n```sh\ntrue\n```",
     "run: nowhere names no step of the states' table"),
    ("docs/hosts.md", None, "<!-- run: ci test -->\n```sh\nscript/test\n```",
     "two blocks are the step test of ci"),
    (".ci/run", "script/run wait=250\n", "", ".ci/run runs what the guides give as CI's"),
    ("docs/hosts.md", None, "```c\nint QOR_Function(int wait);\n```",
     "agrees with qor.h: int QOR_Function(int wait);"),
    ("README.md", None, "<!-- run -->\n```sh\nexit 3\n```", ": exit 3"),
]


RULES = os.path.join("command", "rules.txt")

# As BLOCK_CASES, for the guides' tables of commands and the rules' table beside them; the
# report must name the guide's file and line.
TABLE_CASES = [
    ("docs/labview.md", "| `wait=250` | 250 ms |", "| `wait=250` | 25 ms |",
     "`wait=250` waits 250 and answers Result=250 by the rules' table"),
    ("docs/behaviour.md", "| `random=3` | 3 ", "| `random=3` | 0 ",
     "`random=3` waits 3"),
    ("docs/behaviour.md", "| `wait=250` | 250 | `Result=250` |", "| `wait=7` | 7 | `Result=7` |",
     "`wait=7` is no case of the rules' table"),
    ("docs/labview.md", "| `wait=-5` | gives up the processor once,", "| `wait=-5` | returns at once,",
     "'returns at once, as `wait=0` does' states no wait"),
    ("docs/labview.md", "| 200 characters or more |", "| 199 characters or more |",
     "cannot read '199 characters or more' as a command"),
    (RULES, '"wait=250"                       250         Result=250 ',
     '"wait=250"                       250         Result=251 ',
     "`wait=250` waits 250 and answers Result=251 by the rules' table"),
    (RULES, '"x=random=3"                     0           Result=0 ',
     '"x=random=3"                     3           Result=3 ', "`x=random=3` waits 3"),
]


def run(command):
    result = qortest.run(command, timeout=50)
    return result.returncode, result.stdout


def copy_tree(source_dir, tree):
    """Copies of the tree's Markdown files and the guides' pictures, its LICENSE, rules' table
    and CI's script (the files that cases change), and links to the rest of the tree."""
    pictures = glob.glob(os.path.join(source_dir, "docs", "*.svg"))
    for path in list(markdown_files(source_dir)) + pictures + [
            os.path.join(source_dir, "LICENSE"), os.path.join(source_dir, RULES),
            os.path.join(source_dir, ".ci", "run")]:
        copy = os.path.join(tree, os.path.relpath(path, source_dir))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy(path, copy)
    link_the_rest(source_dir, tree, (".git", "build"))


def link_the_rest(source, copy, leave=()):
    """Links in copy to what of source it does not hold, folder by folder."""
    for name in os.listdir(source):
        there, here = os.path.join(source, name), os.path.join(copy, name)
        if name in leave:
            continue
        if not os.path.lexists(here):
            os.symlink(there, here)
        elif os.path.isdir(here) and not os.path.islink(here):
            link_the_rest(there, here)


def plant(tree, case, name, old, new):
    shutil.copytree(tree, case, symlinks=True)
    path = os.path.join(case, name)
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if old is None:
        text += "\n" + new + "\n"
    elif old in text:
        text = text.replace(old, new, 1)
    else:
        return False
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    return True


def the_check(args):
    """The check that the cases are planted for, as a function of a tree; its cases; and how
    the line that names a planted case must begin."""
    if args.kind == "links":
        return (lambda root: run([sys.executable, os.path.join(HERE, "check_links.py"), root]),
                [(name, None, line, expected) for name, line, expected in LINK_CASES],
                lambda name, line: line.startswith("FAILED: " + name + ":"))
    if args.kind == "blocks":
        bin_dir = os.path.abspath(args.bin_dir)
        return (lambda root: run([sys.executable, os.path.join(HERE, "doc_snippets.py"), root,
                                  bin_dir, root + "-work"]),
                BLOCK_CASES, lambda name, line: line.startswith("FAILED: "))
    return (lambda root: run([sys.executable, os.path.join(HERE, "check_rule_tables.py"), root,
                              os.path.join(root, RULES)]),
            TABLE_CASES, lambda name, line: re.match(r"FAILED: docs/\S+\.md:[0-9]+: ", line))


def main():
    args = arguments(__doc__, ("kind", {"choices": ["links", "blocks", "tables"]}),
                     ("source_dir", {}), ("rest", {"nargs": "+", "metavar": "[BIN_DIR] WORK_DIR"}))
    if len(args.rest) != (2 if args.kind == "blocks" else 1):
        print(__doc__, file=sys.stderr)
        return 2
    args.bin_dir, args.work_dir = ([None] + args.rest)[-2:]
    source_dir, work_dir = os.path.abspath(args.source_dir), os.path.abspath(args.work_dir)
    tried, cases, names = the_check(args)
    shutil.rmtree(work_dir, ignore_errors=True)
    tree = os.path.join(work_dir, "tree")
    copy_tree(source_dir, tree)

    rc, output = tried(tree)
    if rc == qortest.SKIP:
        print(output, end="")
        return qortest.SKIP
    qortest.require(rc == 0, "the tree's own copy passes", "" if rc == 0 else output)
    for number, (name, old, new, expected) in enumerate(cases, 1):
        case = os.path.join(work_dir, "case-%d" % number)
        what = "%s in %s" % ((new if old is None else "%r for %r" % (new, old)).replace("\n", " / "), name)
        if not plant(tree, case, name, old, new):
            check(False, "%s: no such text to replace" % what)
            continue
        rc, output = tried(case)
        report = [line for line in output.split("\n") if expected and expected in line]
        if expected is None:
            ok = rc == 0
        else:
            ok = rc == 1 and bool(report) and bool(names(name, report[0]))
        check(ok, what, output if not ok or expected is None else "\n".join(report))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
