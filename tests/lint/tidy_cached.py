# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""clang-tidy over the translation units of a compilation database whose files match a
pattern, each file analysed anew only when something that its analysis reads has changed since
it was last found clean: for each of its units, its text as clang preprocesses it (so every
header it includes, as clang resolves them) and its compile command; the analysis's
configuration; and clang-tidy itself. A file with findings is never remembered, so it is
analysed, and fails, every time.

    tidy_cached.py BUILD_DIR PATTERN JOBS

BUILD_DIR holds compile_commands.json. Run from the root of the tree: that folder's name, and
the build's, are taken out of what is hashed, so that every clone on the machine shares what
was found clean, in $QOR_TIDY_MEMORY (by default qor/clang-tidy in the user's cache folder,
or the build's tidy-cache/ where that cannot be written). Prints each finding, and a line of
what was analysed; exits 1 on any finding.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

# Arguments that name what a compile writes, which the preprocessing must not write again.
WRITES = {"-o", "-MF", "-MT", "-MQ"}
FLAGS_THAT_WRITE = {"-c", "-MD", "-MMD"}


def arguments_of(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def preprocessing(entry):
    """clang's preprocessing of the unit, with the unit's own flags, to standard output."""
    given = arguments_of(entry)[1:]
    command = ["clang++" if entry["file"].endswith(".cpp") else "clang"]
    skip = False
    for argument in given:
        if skip:
            skip = False
        elif argument in WRITES:
            skip = True
        elif argument not in FLAGS_THAT_WRITE and not argument.startswith(("-MF", "-o")):
            command.append(argument)
    return command + ["-E", "-w"]


def escaped(path):
    """The path as clang writes it into a line marker or a string: a byte beyond printable
    ASCII in octal, and a quote or a backslash after a backslash."""
    out = b""
    for byte in os.fsencode(path):
        if byte in b'"\\':
            out += b"\\" + bytes([byte])
        elif 32 <= byte < 127:
            out += bytes([byte])
        else:
            out += b"\\%03o" % byte
    return out


def placed(text, places):
    """The text with each folder of `places` (the build's before the tree's, which holds it)
    as the name of its part, as given and as clang escapes it, so that a clone elsewhere gives
    the same bytes."""
    for folder, name in places:
        text = text.replace(os.fsencode(folder), name).replace(escaped(folder), name)
    return text


def key_of(entry, fixed, places):
    """What the unit's analysis reads, hashed; None when clang cannot preprocess it, which then
    leaves it to the analysis every time."""
    done = subprocess.run(preprocessing(entry), cwd=entry["directory"], capture_output=True,
                          check=False)
    if done.returncode != 0:
        return None
    digest = hashlib.sha256(fixed)
    for argument in arguments_of(entry):
        digest.update(placed(os.fsencode(argument), places) + b"\0")
    digest.update(placed(os.fsencode(entry["file"]), places))
    digest.update(placed(done.stdout, places))
    return digest.hexdigest()


def memory(build_dir):
    """Where the units found clean are remembered: a folder that every clone shares, when it
    can be written."""
    shared = os.environ.get("QOR_TIDY_MEMORY") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "qor", "clang-tidy")
    for folder in (shared, os.path.join(build_dir, "tidy-cache")):
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError:
            continue
        if os.access(folder, os.W_OK):
            return folder
    sys.exit("lint: no folder to remember the analysis in: %s" % shared)


def configuration(source, version, places):
    """Every .clang-tidy from the unit's folder up, with clang-tidy's version: a change to any
    changes every key."""
    parts = [version]
    folder = os.path.dirname(os.path.abspath(source))
    while True:
        config = os.path.join(folder, ".clang-tidy")
        if os.path.exists(config):
            with open(config, "rb") as file:
                parts.append(placed(os.fsencode(config), places) + b"\0" + file.read())
        parent = os.path.dirname(folder)
        if parent == folder:
            return b"\0".join(parts)
        folder = parent


def analyse(build_dir, source):
    """clang-tidy over one file, which analyses it once for each of its compile commands."""
    done = subprocess.run(["clang-tidy", "-quiet", "-p", build_dir, source],
                          capture_output=True, text=True, errors="replace", check=False)
    said = "\n".join(line for line in (done.stdout + done.stderr).splitlines()
                     if not re.fullmatch(r"[0-9]+ warnings? (and [0-9]+ errors? )?generated\.",
                                         line))
    return done.returncode == 0 and not re.search(r"(warning|error):", said), said


def counted(count, noun):
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    build_dir, pattern, jobs = os.path.abspath(sys.argv[1]), re.compile(sys.argv[2]), int(
        sys.argv[3])
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as file:
        entries = [e for e in json.load(file) if pattern.search(e["file"])]
    if not entries:
        print("lint: clang-tidy found no translation unit that matches %s" % pattern.pattern)
        return 1
    cache = memory(build_dir)
    places = [(build_dir, b"\0build"), (os.getcwd(), b"\0tree")]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout
    fixed = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
        for entry in entries:
            folder = os.path.dirname(entry["file"])
            if folder not in fixed:
                fixed[folder] = configuration(entry["file"], version, places)
        keys = list(pool.map(
            lambda e: key_of(e, fixed[os.path.dirname(e["file"])], places), entries))
        # A file that several targets compile is analysed once, under all of its commands, so
        # its key is theirs together.
        files = {}
        for entry, key in zip(entries, keys):
            files.setdefault(entry["file"], []).append(key)
        for source, its_keys in files.items():
            files[source] = None if None in its_keys else hashlib.sha256(
                "".join(its_keys).encode()).hexdigest()
        anew = [(source, key) for source, key in files.items()
                if key is None or not os.path.exists(os.path.join(cache, key))]
        results = list(pool.map(lambda pair: analyse(build_dir, pair[0]), anew))
    failed = 0
    for (source, key), (clean, said) in zip(anew, results):
        if clean:
            if key is not None:
                with open(os.path.join(cache, key), "w", encoding="utf-8") as file:
                    file.write(source + "\n")
        else:
            failed += 1
            print(said)
    print("lint: clang-tidy %s in %s (%s): %d analysed anew, %d unchanged since they were "
          "found clean" % ("found something" if failed else "found nothing",
                           counted(len(files), "file"), counted(len(entries), "translation unit"),
                           len(anew), len(files) - len(anew)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
