# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""What Debian's package manager says of a file of the toolchain, for the notices and the bill
of materials. On a system without it, every answer is empty rather than an error."""

import os
import subprocess


def run(command):
    """A tool's output, or None where it fails or the system has no such tool."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False)
    except OSError:
        return None
    return done.stdout if done.returncode == 0 else None


def package_of(path, cache={}):
    """The name of the Debian package that installed `path` (by its real path, or by the path
    as the linker named it), or empty where none did."""
    if path not in cache:
        found = run(["dpkg", "-S", os.path.realpath(path)]) or run(["dpkg", "-S", path]) or ""
        cache[path] = found.split(":")[0].strip()
    return cache[path]


def query(package, field):
    """A field of an installed package, such as ${Version}; empty where unknown."""
    return (run(["dpkg-query", "-W", "-f=" + field, package]) or "").strip() if package else ""
