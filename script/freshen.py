#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Deletes from build trees what the system's toolchain has changed under since it was built,
so that the next build makes it anew. make compares modification times, and those say nothing
here: dpkg gives every file it installs its package's own time, often older than the objects
made from the file it replaces, so after an upgrade make rebuilds nothing.

What a file's status-change time says cannot be set back, and every replacement moves it. An
object or a binary is stale when a file that its compiler or linker read (as their depfiles
list them) is gone, or has changed status since the object or binary was written in a way
that make does not see: a header while its modification time stayed older (one whose time
moved too is make's), a library or start-up file of the link in any way, since no rule of
CMake's names them. When a
program of the toolchain itself (compiler, linker, archiver, resource compiler) has changed
since the tree was configured, what CMake found out about it is stale too, and the whole tree
is started afresh.

Usage: freshen.py [--check] BUILD_DIR...
  --check   deletes nothing; exits 1 when a tree holds anything stale
A folder that holds no configured build is left alone.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

# The programs of a compiler driver that do its work, beside the driver itself.
HELPERS = ["cc1", "cc1plus", "as", "ld", "collect2", "lto-wrapper"]

times = {}


def status_times(path):
    """The status-change and modification times of `path`, or None where it is gone."""
    if path not in times:
        try:
            status = os.stat(path)
            times[path] = (status.st_ctime_ns, status.st_mtime_ns)
        except OSError:
            times[path] = None
    return times[path]


def unseen_change(path, instant, make_follows):
    """Whether `path` is gone, or has changed status after `instant` (nanoseconds) in a way that
    make does not see: at all, where make does not follow the file, and otherwise while its
    modification time still says it is older."""
    found = status_times(path)
    return found is None or (found[0] > instant and (not make_follows or found[1] <= instant))


def depfile_rules(path):
    """The rules of a make depfile, as (target, [prerequisites]), with make's escapes undone.
    The linker's (link.d) escapes nothing, but puts each file on a line of its own."""
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        text = file.read()
    if os.path.basename(path) == "link.d":
        rules = []
        for line in text.splitlines():
            line = line.rstrip()
            continued = line.endswith("\\")
            line = line[:-1].rstrip() if continued else line
            if line.endswith(":") and not line.startswith(" "):
                rules.append((line[:-1], []))
            elif line.strip() and rules:
                rules[-1][1].append(line.strip())
        return rules
    text = text.replace("\\\n", " ")
    rules = []
    for line in text.splitlines():
        words = [word.replace("\\ ", " ").replace("\\#", "#").replace("$$", "$")
                 for word in re.findall(r"(?:\\.|[^\s\\])+", line)]
        if len(words) >= 1 and words[0].endswith(":"):
            rules.append((words[0][:-1], words[1:]))
        elif len(words) >= 2 and words[1] == ":":
            rules.append((words[0], words[2:]))
    return rules


def cmake_settings(path):
    settings = {}
    try:
        with open(path, encoding="utf-8") as file:
            for name, value in re.findall(r'^set\((CMAKE_\w+) "([^"]*)"\)$', file.read(), re.M):
                settings[name] = value
    except OSError:
        pass
    return settings


def toolchain_programs(tree):
    """The toolchain's programs, as CMake found them when it configured the tree, with the time
    it did so: the compiler drivers with the programs they run, linker, archiver and the rest."""
    identified = glob.glob(os.path.join(tree, "CMakeFiles", "*", "CMake*Compiler.cmake"))
    if not identified:
        return [], None
    programs = set()
    for path in identified:
        settings = cmake_settings(path)
        for name in ("CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER", "CMAKE_RC_COMPILER", "CMAKE_LINKER",
                     "CMAKE_AR", "CMAKE_RANLIB"):
            program = settings.get(name)
            if program and os.path.isabs(program):
                programs.add(os.path.realpath(program))
        for name in ("CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"):
            driver = settings.get(name)
            if not driver:
                continue
            for helper in HELPERS:
                try:
                    found = subprocess.run([driver, "-print-prog-name=" + helper],
                                           capture_output=True, text=True, check=False).stdout
                except OSError:
                    continue
                found = found.strip()
                found = found if os.path.isabs(found) else shutil.which(found) or ""
                if os.path.isfile(found):
                    programs.add(os.path.realpath(found))
    configured = min(os.stat(path).st_mtime_ns for path in identified)
    return sorted(programs), configured


def outputs(tree):
    """Every object and binary of the tree that a depfile describes, with what it was made
    from and whether make follows those files' times: the compiler's depfile beside each
    object, whose files CMake's rules name, and the linker's (link.d) in each target's own
    folder, whose system libraries and start-up files no rule names. Both tools ran in the
    folder above that folder's CMakeFiles."""
    try:
        with open(os.path.join(tree, "CMakeFiles", "TargetDirectories.txt"),
                  encoding="utf-8") as file:
            targets = file.read().splitlines()
    except OSError:
        return
    for target_dir in targets:
        base = os.path.dirname(os.path.dirname(target_dir))
        for root, _, names in os.walk(target_dir):
            for name in names:
                if not name.endswith(".d"):
                    continue
                depfile = os.path.join(root, name)
                rules = depfile_rules(depfile)
                if name == "link.d":
                    made = [(target, inputs) for target, inputs in rules if inputs]
                elif os.path.exists(depfile[:-2]):
                    made = [(depfile[:-2], [item for _, items in rules for item in items])]
                else:
                    made = []
                for output, inputs in made:
                    output = os.path.join(base, output)
                    if os.path.exists(output):
                        yield (output, [os.path.join(base, item) for item in inputs],
                               name != "link.d")


def freshen(tree, check):
    """Deletes what is stale in one tree (nothing with `check`); returns a line saying what, or
    None when nothing is."""
    tree = os.path.realpath(tree)
    cache = os.path.join(tree, "CMakeCache.txt")
    if not os.path.isfile(cache):
        return None
    with open(cache, encoding="utf-8", errors="replace") as file:
        source = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", file.read(), re.M)
    # Never a tree that holds its own sources: that is no tree of a script's.
    sources = os.path.realpath(source.group(1)) if source else ""
    in_source = sources == tree or sources.startswith(tree + os.sep)

    programs, configured = toolchain_programs(tree)
    # make follows no program of the toolchain at all, whatever its times.
    replaced = [program for program in programs
                if status_times(program) is None or status_times(program)[0] > configured]
    if replaced:
        if not check and not in_source:
            shutil.rmtree(tree)
        return "%s: the toolchain changed since it was configured (%s); %s" % (
            tree, ", ".join(replaced),
            "started afresh" if not check and not in_source else "it must be built afresh")

    stale = []
    causes = set()
    for output, inputs, make_follows in outputs(tree):
        made = os.stat(output).st_mtime_ns
        newer = [item for item in map(os.path.normpath, inputs)
                 if unseen_change(item, made, make_follows)]
        if newer:
            stale.append(output)
            causes.update(newer)
    if not stale:
        return None
    if not check:
        for output in stale:
            os.remove(output)
    shown = sorted(causes)
    more = " and %d more" % (len(shown) - 3) if len(shown) > 3 else ""
    return "%s: %d built %s older than what %s made from (%s%s); %s" % (
        tree, len(stale), "file is" if len(stale) == 1 else "files are",
        "it was" if len(stale) == 1 else "they were", ", ".join(shown[:3]), more,
        "to be made anew" if check else "deleted, to be made anew")


def main(argv):
    check = "--check" in argv
    trees = [item for item in argv[1:] if item != "--check"]
    if not trees:
        sys.stderr.write(__doc__)
        return 2
    found = False
    for tree in trees:
        said = freshen(tree, check)
        if said:
            found = True
            print("freshen: " + said)
    return 1 if check and found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
