# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The code blocks of the tree's Markdown files, and the one table of where a block that is
marked to run is run, from which state, and what stands in for what a reader has.

Each fenced block is one of these, by the line right before it:
- `<!-- file: NAME -->`: the block is written to NAME, for the blocks after it;
- `<!-- run -->`: the block is run with sh in the state "clone", and `<!-- run: tree -->` in
  "tree", in order, by docs_test;
- `<!-- run: STATE STEP -->`: the block is the step STEP of STATE, run by the test that STATES
  names for it, as written but for the state's substitutions;
- a line in italics that begins `Shown only:` and gives the reason: the block is not run;
- a C block, a declaration, which is compiled after `qor.h`; a `text` block, which shows
  output. Any other block is a fault.
"""

import collections
import os
import re
import shlex

FENCE = re.compile(r"^( *)(`{3,}|~{3,})([^`\s]*)[^`]*$")
MARKER = re.compile(r"^ *<!-- (?:file: (\S+)|run(?:: (\S+)(?: (\S+))?)?) -->$")
SHOWN = re.compile(r"^ *\*Shown only: ([^*]+)\*$")

Substitution = collections.namedtuple("Substitution", "text stands_for")
State = collections.namedtuple("State", "where test steps substitutions")

# What in a block stands for something that no machine here has, and what takes its place.
SUBSTITUTIONS = {
    "server": Substitution("https://example.invalid",
                           "a web server that the test starts on 127.0.0.1, serving what a "
                           "release publishes there"),
    "sudo": Substitution("sudo", "nothing: the block runs as root, and `sudo` runs its command "
                         "as it stands"),
    "answers": Substitution("a reader's answers", "y to every question that apt or dnf asks, "
                            "on standard input, and DEBIAN_FRONTEND=noninteractive for debconf, "
                            "which has no terminal to ask on"),
    "station": Substitution("a station's name", "this machine: ssh, given the test's "
                            "configuration (-F), takes every name for 127.0.0.1, where the "
                            "test's sshd, in the Debian 12 root, lets in admin with the test's "
                            "key"),
    "board": Substitution("the ARM board", "qemu-user, which runs the archive's programs with "
                          "the target's sysroot for / (QOR_CALL_EMULATOR and QOR_CALL_ROOT)"),
}

# Every state that a block may be run from, in the words that the guides name it by, the test
# that runs its steps, and those steps in the order that the test runs them.
STATES = {
    "clone": State("the repository's root after `script/run`, with this build in build/native",
                   "docs_test", (), ()),
    "tree": State("the repository's root, where nothing need be built", "docs_test", (), ()),
    "ci": State("a fresh clone on Debian 12, as root", "CI, whose .ci/run runs these lines as "
                "they stand, in this order (docs_test holds .ci/run to them)",
                ("run", "test"), ()),
    "apt": State("Debian 11 and Debian 12 roots that debootstrap made, with curl, as root, in "
                 "a folder that holds the release's Debian packages",
                 "deb_test (files) and repo_test (the rest)",
                 ("files", "add", "upgrade", "remove"), ("server", "sudo", "answers")),
    "dnf": State("this Debian machine, as root, in a mount namespace whose /etc and /var take "
                 "no change out of it, whose /etc is an RPM system's (yum.repos.d, and no "
                 "`local` plugin, which Debian's dnf turns on) and "
                 "whose /root (rpm's database) starts empty, in a folder that holds the "
                 "release's RPM packages; dnf verifies the repository and then stops, since no "
                 "RPM package gives a Debian machine's glibc",
                 "repo_test", ("files", "add", "remove"), ("server", "sudo", "answers")),
    "stations": State("a folder on this machine, whose stations are each the Debian 12 root, "
                      "with the x86-64 archive unpacked at /usr/local/qor", "deb_test",
                      ("collect",), ("station",)),
    "archive": State("a folder where the release's x86-64 archive is unpacked",
                     "guide_archive_test, in the native build", ("bill",), ()),
    "wheel": State("a folder that holds the release's wheel for this machine; a Python step "
                   "runs in the virtual environment that the install step made", "wheel_test",
                   ("install", "import"), ()),
    "board": State("this Debian machine, with qemu-user and the armel cross libraries that "
                   "script/bootstrap installs, in a folder that holds the ARM soft-float archive",
                   "guide_board_test, in the linux-armv7-softfp build", ("check", "desk"),
                   ("board",)),
}


def blocks(path):
    """(line, kind, name, code) of every fenced block, in order. kind: file (name: the file),
    run (name: (state, step)), shown (name: the reason), declaration, output, or unmarked."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent, fence, language = opening.groups()
        start, before = i, lines[i - 1] if i > 0 else ""
        i += 1
        code = []
        while i < len(lines) and lines[i].strip() != fence:
            code.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
            i += 1
        i += 1
        marker = MARKER.match(before)
        if marker and marker.group(1):
            kind, name = "file", marker.group(1)
        elif marker:
            kind, name = "run", (marker.group(2) or "clone", marker.group(3))
        elif SHOWN.match(before):
            kind, name = "shown", SHOWN.match(before).group(1)
        elif language == "c":
            kind, name = "declaration", None
        elif language == "text":
            kind, name = "output", None
        else:
            kind, name = "unmarked", None
        yield start + 1, kind, name, "\n".join(code) + "\n"


def markdown_files(root):
    for folder, folders, files in os.walk(root):
        if folder == root:
            folders[:] = [f for f in folders if f != "build"]
        folders[:] = sorted(f for f in folders if not f.startswith("."))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def marked(source_dir):
    """{(state, step): [(document, line, code)]} of every block marked to run in a state that
    has steps, or named with a step."""
    found = collections.defaultdict(list)
    for path in markdown_files(source_dir):
        document = os.path.relpath(path, source_dir)
        for line, kind, name, code in blocks(path):
            if kind == "run" and (name[1] or name[0] not in STATES or STATES[name[0]].steps):
                found[name].append((document, line, code))
    return found


def marker_faults(source_dir):
    """What is wrong with the markers of the states' steps: a state or step that the table
    does not have, a step that no block is, or one that two are."""
    found = marked(source_dir)
    faults = []
    for (state, step), places in sorted(found.items()):
        where = ", ".join("%s:%d" % (document, line) for document, line, _ in places)
        if state not in STATES or step not in STATES[state].steps:
            faults.append("%s: run: %s names no step of the states' table" % (
                where, " ".join(n for n in (state, step) if n)))
        elif len(places) > 1:
            faults.append("%s: two blocks are the step %s of %s" % (where, step, state))
    for state, entry in STATES.items():
        for step in entry.steps:
            if (state, step) not in found:
                faults.append("no block is the step %s of %s, which %s runs" % (step, state,
                                                                              entry.test))
    return faults


def step(source_dir, state, name):
    """The code of one step, and where it stands, as `document:line`."""
    places = marked(source_dir)[(state, name)]
    if len(places) != 1:
        raise LookupError("%d blocks are the step %s of %s" % (len(places), name, state))
    document, line, code = places[0]
    return code, "%s:%d" % (document, line)


def script(code, state, server=None, ssh_config=None):
    """The shell script that runs a step's code as written, under its state's substitutions:
    the server's address for the placeholder's, `sudo` as a function that runs its command,
    and `ssh` as one that gives ssh the configuration. The script stops at the first command
    that fails, as a reader would."""
    uses = STATES[state].substitutions
    placeholder = SUBSTITUTIONS["server"].text
    if placeholder in code:
        if "server" not in uses or server is None:
            raise ValueError("a step of %s names %s, but no server stands in for it" % (
                state, placeholder))
        code = code.replace(placeholder, server.rstrip("/"))
    prelude = "set -e\n"
    if "sudo" in uses:
        prelude += 'sudo() { "$@"; }\n'
    if "station" in uses:
        prelude += 'ssh() { command ssh -F %s "$@"; }\n' % shlex.quote(ssh_config)
    return prelude + code


def answers():
    """What stands for a reader's answers, on standard input."""
    return "y\n" * 100
