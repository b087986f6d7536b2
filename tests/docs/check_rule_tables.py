# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Holds every table of commands in the Markdown files under ROOT against the rules' table,
command/rules.txt: each command that a guide names, with the wait and the answer that it
states for it, must be a case of the table with that wait and that answer.

    check_rule_tables.py ROOT [RULES]

A table of commands is one whose first column is headed "command". In its first column,
commands are code spans, or the words "null", "empty string" and "200 characters or more"
(every case of the table that long); a remark in brackets is read past. The second column
starts with the wait: a number of milliseconds, "1 to 10000" for random, or "gives up the
processor" for 0. The third holds the answer as a code span, or "`Result=` and the wait
chosen" for random. A row that says anything else fails, naming its file and line. The
README's table of targets, and its lists of Debian and RPM architectures, must be those of
packaging/targets.txt, where the tree has it.
"""

import os
import re
import sys

import rules
from guides import markdown_files
from qortest import arguments, check, finish

LONG = "200 characters or more"
WORDS = {"null": None, "empty string": b"", LONG: LONG, "any command of " + LONG: LONG}
RANDOM = "random"


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def tables(path):
    """(line number, cells) of every body row of every table of commands in the file."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("|") and cells(lines[i])[0].lower() == "command":
            i += 2  # the header and its rule
            while i < len(lines) and lines[i].startswith("|"):
                yield i + 1, cells(lines[i])
                i += 1
        i += 1


def commands(cell):
    """The commands that a first cell names, or a string that says why it names none."""
    found = []
    for span in re.findall(r"`([^`]*)`", cell):
        found.append(b"" if span == '""' else span.encode("utf-8"))
    words = re.sub(r"\([^)]*\)", "", re.sub(r"`[^`]*`", "", cell))
    for word in (w.strip() for w in words.split(",")):
        if not word:
            continue
        if word not in WORDS:
            return "cannot read %r as a command" % word
        found.append(WORDS[word])
    return found or "names no command"


def wait_of(cell):
    if re.match(r"1 to 10000\b", cell):
        return RANDOM
    if cell.startswith("gives up the processor"):
        return 0
    number = re.match(r"([0-9]+)\b", cell)
    return int(number.group(1)) if number else None


def answer_of(cell):
    if re.fullmatch(r"`Result=` and the wait chosen", cell):
        return RANDOM
    answer = re.fullmatch(r"`(Result=-?[0-9]+)`", cell)
    return answer.group(1) if answer else None


def show(command):
    if command is None:
        return "null"
    if command == LONG:
        return "a command of " + LONG
    return "`%s`" % command.decode("utf-8", "backslashreplace")


def check_row(cases, where, row):
    """What is wrong with one row of a guide's table, as lines of the report."""
    if len(row) < 3:
        return ["%s: a row of fewer than three columns" % where]
    named, wait, answer = commands(row[0]), wait_of(row[1]), answer_of(row[2])
    if isinstance(named, str):
        return ["%s: %s" % (where, named)]
    if wait is None:
        return ["%s: %r states no wait (a number, 1 to 10000, or gives up the processor)" % (where, row[1])]
    if answer is None:
        return ["%s: %r states no answer" % (where, row[2])]
    wrong = []
    for command in named:
        if command == LONG:
            found = [c for c in cases if c.command is not None and len(c.command) >= 200]
        else:
            found = [c for c in cases if c.command == command]
        if not found:
            wrong.append("%s: %s is no case of the rules' table" % (where, show(command)))
            continue
        for case in found:
            table_wait = RANDOM if case.draw is not None else case.wait
            table_answer = RANDOM if case.draw is not None else case.answer
            if (table_wait, table_answer) != (wait, answer):
                wrong.append("%s: %s waits %s and answers %s by the rules' table (rules.txt:%d), "
                             "and the guide says it waits %s and answers %s"
                             % (where, show(command), table_wait, table_answer, case.line, wait, answer))
                break
    return wrong


def check_targets(root):
    """The README's table of targets names the archives of packaging/targets.txt, each once, a
    zip for Windows and a tarball for Linux, in the order that suits its readers; its Debian
    and RPM packages are for the table's architectures."""
    sys.path.insert(0, os.path.join(root, "packaging"))
    import targets
    with open(os.path.join(root, "README.md"), encoding="utf-8") as file:
        text = file.read()
    named = re.findall(r"^\|[^|]*\| `qor-VERSION-([a-z0-9_-]+)\.(zip|tar\.gz)` \|", text, re.M)
    wanted = [(t, "zip" if t.startswith("windows-") else "tar.gz") for t in targets.TARGETS]
    for kind, column in (("Debian", lambda t: t.deb and t.deb[0]), ("RPM", lambda t: t.rpm)):
        listed = re.search(r"^- \*\*%s\*\* \(([^)]*)\)" % kind, text, re.M)
        architectures = [column(t) for t in targets.TARGETS.values() if column(t)]
        check(listed is not None and re.split(r", | and ", listed[1]) == architectures,
              "README.md's %s packages are for packaging/targets.txt's %s" % (
                  kind, ", ".join(architectures)), listed[0] if listed else "", quiet=True)
    check(sorted(named) == sorted(wanted),
          "README.md's table of targets is packaging/targets.txt's", "README.md: %s\ntable: %s" % (", ".join("%s.%s" % n for n in named),
                                        ", ".join("%s.%s" % w for w in wanted)), quiet=True)


def main():
    args = arguments(__doc__, ("root", {}), ("rules", {"nargs": "?", "default": rules.TABLE}))
    root = os.path.abspath(args.root)
    cases = rules.read(args.rules)
    if os.path.exists(os.path.join(root, "packaging", "targets.txt")):
        check_targets(root)
    checked = 0
    for path in markdown_files(root):
        name = os.path.relpath(path, root)
        for number, row in tables(path):
            where = "%s:%d" % (name, number)
            wrong = check_row(cases, where, row)
            for line in wrong:
                check(False, line)
            if not wrong:
                check(True, "%s: %s" % (where, row[0]))
            checked += 1
    if checked == 0:
        check(False, "no Markdown file under %s has a table of commands" % root)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
