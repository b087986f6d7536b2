# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A build tree outlives no change of the toolchain under it, as the scripts see to with
script/freshen.py before they build. A scratch build of the library stands on files of this
test's own, outside the source and build trees as the system's are: a header that every object
includes, an object that every link takes, and a compiler driver that wraps the real one. Each
is changed as dpkg changes a file, with new content and an older time than what was built.

The object is changed once more with a new time, as a library of the user's own is installed:
no rule follows it either. Shown for each: make alone rebuilds nothing; the check names the
file; after it, the next build gives the bytes of a fresh build; and a changed compiler starts
the tree afresh.

Usage: check_freshen.py CMAKE SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
"""

import os
import shutil
import subprocess
import sys

failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if not ok:
        failures.append(what)


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s%s" % (done.returncode, " ".join(command), done.stdout,
                                            done.stderr))
    return done


def write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def make_older(path, than):
    """Gives `path` a time a day before the file `than`, as dpkg gives a file its package's."""
    before = os.stat(than).st_mtime - 86400
    os.utime(path, (before, before))


def main(argv):
    cmake, source_dir, work_dir, c_compiler, cxx_compiler = argv[1:6]
    freshen = [sys.executable, os.path.join(source_dir, "script", "freshen.py")]
    shutil.rmtree(work_dir, ignore_errors=True)
    system = os.path.join(work_dir, "system")
    os.makedirs(system)
    header = os.path.join(system, "mark.h")
    linked = os.path.join(system, "mark.o")
    driver = os.path.join(system, "c++")

    def mark_header(text):
        write(header, '__attribute__((used)) static const char qor_header_mark[] = "%s";\n' % text)

    def mark_linked(text):
        write(linked + ".c", 'const char qor_link_mark[] = "%s";\n' % text)
        run(c_compiler, "-fPIC", "-c", linked + ".c", "-o", linked)

    def mark_driver(text):
        write(driver, '#!/bin/sh\n# %s\nexec "%s" "$@"\n' % (text, cxx_compiler))
        os.chmod(driver, 0o755)

    mark_header("header 1")
    mark_linked("link 1")
    mark_driver("driver 1")

    def build(tree):
        if not os.path.exists(os.path.join(tree, "CMakeCache.txt")):
            run(cmake, "-S", source_dir, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                "-DQOR_BUILD_TESTS=OFF", "-DQOR_INSTALL=OFF", "-DCMAKE_CXX_COMPILER=" + driver,
                # Flags reach the command line as they stand: a folder of any name is quoted,
                # the way both the shell and CMake's link step split it.
                "-DCMAKE_C_COMPILER=" + c_compiler,
                '-DCMAKE_CXX_FLAGS=-include "%s"' % header,
                '-DCMAKE_SHARED_LINKER_FLAGS="%s"' % linked)
        run(cmake, "--build", tree, "--target", "qor")
        with open(os.path.join(tree, "bin", "libqor.so"), "rb") as file:
            return file.read()

    tree = os.path.join(work_dir, "tree")
    object_file = os.path.join(tree, "entry", "CMakeFiles", "qor.dir", "qor.cpp.o")
    first = build(tree)
    check(subprocess.run(freshen + ["--check", tree]).returncode == 0,
          "a tree just built is fresh")

    # The link's own inputs outside the trees are followed by no rule, whatever their times.
    for changed, what, mark, text, older in [
            (header, "a header that every object includes", mark_header, "header 2", True),
            (linked, "an object that every link takes", mark_linked, "link 2", True),
            (linked, "that object, with a new time", mark_linked, "link 3", False)]:
        before = build(tree)
        mark(text)
        if older:
            make_older(changed, object_file)
        check(build(tree) == before, "make alone rebuilds nothing after a change of %s" % what)
        found = subprocess.run(freshen + ["--check", tree], capture_output=True, text=True)
        check(found.returncode == 1 and changed in found.stdout,
              "the check names %s: %s" % (what, found.stdout.strip()))
        run(*freshen, tree)
        check(build(tree) != before, "the build after the check makes it anew")

    fresh = build(os.path.join(work_dir, "fresh"))
    rebuilt = build(tree)
    check(rebuilt == fresh and rebuilt != first,
          "the tree rebuilt after the changes is byte for byte a fresh build")
    check(b"header 2" in rebuilt and b"link 3" in rebuilt, "it holds the changed files' marks")

    mark_driver("driver 2")
    make_older(driver, object_file)
    found = subprocess.run(freshen + ["--check", tree], capture_output=True, text=True)
    check(found.returncode == 1 and "toolchain changed" in found.stdout and driver in found.stdout,
          "the check names a changed compiler: %s" % found.stdout.strip())
    check(os.path.isdir(tree), "the check alone deletes nothing")
    run(*freshen, tree)
    check(not os.path.exists(tree), "a changed compiler starts the tree afresh")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
