#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Runs a command, and afterwards ends every process that it started and that outlived it,
naming each: a test's daemon (a gpg-agent, a wineserver, a server) that nobody ends lives on
after the run, one more each time. A process that leaves its parent, as a daemon does, comes
to this one rather than to init, so none escapes by that; each is named with the test that
started it, when the test said so in QOR_TEST.

Usage: outlived.py [--grace SECONDS] COMMAND [ARGUMENT...]
  --grace  how long a process that outlived the command may take to end on its own, and then
           to end once asked (default 2)
Exits with the command's status, or 1 if a process outlived it.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def processes():
    """Every process's parent and state, by its number."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as file:
                stat = file.read()
        except OSError:
            continue
        # The command's name, in parentheses, may hold anything, a ')' too.
        fields = stat[stat.rindex(b")") + 2:].split()
        found[int(name)] = (int(fields[1]), fields[0].decode())
    return found


def descendants(pid):
    """The living processes below `pid`, and the ended ones that are its own to reap."""
    table = processes()
    children = {}
    for child, (parent, _) in table.items():
        children.setdefault(parent, []).append(child)
    living, ended = [], []
    waiting = list(children.get(pid, []))
    while waiting:
        child = waiting.pop()
        if table[child][1] == "Z":
            if table[child][0] == pid:
                ended.append(child)
        else:
            living.append(child)
        waiting.extend(children.get(child, []))
    return living, ended


def reap(pids, keep=None):
    for pid in pids:
        if pid != keep:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def shown(data):
    """Bytes as text that holds no control character."""
    text = data.decode("utf-8", "backslashreplace")
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) if ord(c) < 256
                   else "\\u%04x" % ord(c) for c in text)


def described(pid):
    """A process's command line, and the test that started it, where it says."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as file:
            command = shown(file.read().rstrip(b"\0").replace(b"\0", b" "))
    except OSError:
        command = "?"
    test = ""
    try:
        with open("/proc/%d/environ" % pid, "rb") as file:
            for entry in file.read().split(b"\0"):
                if entry.startswith(b"QOR_TEST="):
                    test = ", started in %s" % shown(entry[len(b"QOR_TEST="):])
    except OSError:
        pass
    return "%d %s%s" % (pid, command, test)


def settle(grace):
    """The processes left after `grace` seconds, reaping those that end."""
    until = time.monotonic() + grace
    while True:
        living, ended = descendants(os.getpid())
        reap(ended)
        if not living or time.monotonic() >= until:
            return living
        time.sleep(0.1)


def main(argv):
    if argv[:1] in (["--help"], ["-h"]):
        print(__doc__.strip())
        return 0
    grace = 2.0
    if argv[:1] == ["--grace"] and len(argv) > 2:
        try:
            grace = float(argv[1])
        except ValueError:
            grace = -1.0
        argv = argv[2:]
    if not argv or argv[0].startswith("-") or not 0 <= grace <= 600:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("outlived.py: cannot take the processes that outlive their parents (%s)"
              % os.strerror(ctypes.get_errno()), file=sys.stderr)
        return 1
    command = subprocess.Popen(argv)
    try:
        while command.poll() is None:
            # The orphans that ended since are this process's to reap, and only they.
            reap(descendants(os.getpid())[1], keep=command.pid)
            time.sleep(0.5)
    except KeyboardInterrupt:
        command.wait()
    left = settle(grace)
    if not left:
        return command.returncode
    print("%s has ended, but %s that it started %s not; ended now:" % (
        os.path.basename(argv[0]), "1 process" if len(left) == 1 else "%d processes" % len(left),
        "has" if len(left) == 1 else "have"), file=sys.stderr)
    for pid in sorted(left):
        print("  " + described(pid), file=sys.stderr)
    for sent in (signal.SIGTERM, signal.SIGKILL):
        for pid in left:
            try:
                os.kill(pid, sent)
            except ProcessLookupError:
                pass
        left = settle(grace)
        if not left:
            break
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
