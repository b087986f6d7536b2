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

First, each rule of the check is pinned by a case of its own, with the times given exactly:
equal times, a gone input, a depfile's escapes, and a tree that holds its sources, which is
never deleted.

    check_freshen.py CMAKE SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
"""

import importlib.util
import os
import shutil
import sys

import qortest
from qortest import arguments, check, finish


def run(*command):
    qortest.must_run(list(command))


def write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def make_older(path, than):
    """Gives `path` a time a day before the file `than`, as dpkg gives a file its package's."""
    before = os.stat(than).st_mtime - 86400
    os.utime(path, (before, before))


def load_freshen(source_dir):
    found = importlib.util.spec_from_file_location(
        "freshen", os.path.join(source_dir, "script", "freshen.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# (what, the input's status-change and modification times or None when it is gone, whether
# make follows the input, the time the output was written, whether the output is stale)
CHANGE_CASES = [
    ("a header replaced before the object was written", (99, 50), True, 100, False),
    ("a header replaced the instant the object was written", (100, 50), True, 100, False),
    ("a header replaced after, with an older time", (101, 50), True, 100, True),
    ("a header replaced after, with the object's own time", (101, 100), True, 100, True),
    ("a header replaced after, with a newer time: make's", (101, 101), True, 100, False),
    ("a library of the link replaced after, with a newer time", (101, 101), False, 100, True),
    ("a library of the link replaced the instant the binary was written", (100, 100), False, 100,
     False),
    ("a header that is gone", None, True, 100, True),
    ("a library of the link that is gone", None, False, 100, True),
]

# (what, a depfile's text, its name, the rules it holds)
DEPFILE_CASES = [
    ("a compiler's, with make's escapes",
     "obj.o: my\\ dir/x.h a\\#b.h \\\n  $$HOME.h plain.h\n", "obj.o.d",
     [("obj.o", ["my dir/x.h", "a#b.h", "$HOME.h", "plain.h"])]),
    ("the linker's, a file a line and nothing escaped",
     "libqor.so: \\\n  /usr/lib/my dir/crti.o \\\n  /lib/libc.so.6\n\n/lib/libc.so.6:\n",
     "link.d", [("libqor.so", ["/usr/lib/my dir/crti.o", "/lib/libc.so.6"]),
                ("/lib/libc.so.6", [])]),
]


def pinned_rules(source_dir, work_dir):
    """Each rule of freshen.py, on its own, with the times it is given rather than the
    system's."""
    freshen = load_freshen(source_dir)
    for what, found, make_follows, written, stale in CHANGE_CASES:
        freshen.times.clear()
        freshen.times["input"] = found
        check(freshen.unseen_change("input", written, make_follows) == stale,
              "%s: %s" % (what, "stale" if stale else "fresh"))
    for what, text, name, expected in DEPFILE_CASES:
        path = os.path.join(work_dir, name)
        write(path, text)
        rules = freshen.depfile_rules(path)
        check(rules == expected, "a depfile, %s: %s" % (what, rules))

    # A changed compiler starts a tree afresh, but never one that holds its own sources.
    for what, in_source in (("a tree of its own", False), ("a tree that holds its sources", True)):
        freshen.times.clear()
        tree = os.path.join(work_dir, "pinned tree")
        shutil.rmtree(tree, ignore_errors=True)
        identified = os.path.join(tree, "CMakeFiles", "3.25.1", "CMakeCXXCompiler.cmake")
        os.makedirs(os.path.dirname(identified))
        compiler = os.path.join(work_dir, "pinned c++")
        write(compiler, "#!/bin/sh\n")
        os.chmod(compiler, 0o755)
        write(identified, 'set(CMAKE_CXX_COMPILER "%s")\n' % compiler)
        write(os.path.join(tree, "CMakeCache.txt"), "CMAKE_HOME_DIRECTORY:INTERNAL=%s\n"
              % (tree if in_source else os.path.join(work_dir, "sources")))
        source = os.path.join(tree, "qor.cpp")
        write(source, "// the sources\n")
        # Configured a day before the compiler changed.
        os.utime(identified, (os.stat(compiler).st_ctime - 86400,) * 2)
        said = freshen.freshen(tree, False)
        kept = os.path.exists(source)
        check(said is not None and "toolchain changed" in said and kept == in_source,
              "a changed compiler under %s: %s" % (what, "kept" if kept else "deleted"))


class Scratch:
    """A scratch build of the library on files of the test's own, outside the trees as the
    system's are: a header that every object includes, an object that every link takes, and
    a compiler driver that wraps the real one."""

    def __init__(self, cmake, source_dir, work_dir, c_compiler, cxx_compiler):
        self.cmake, self.source_dir = cmake, source_dir
        self.c_compiler, self.cxx_compiler = c_compiler, cxx_compiler
        system = os.path.join(work_dir, "system")
        os.makedirs(system)
        self.header = os.path.join(system, "mark.h")
        self.linked = os.path.join(system, "mark.o")
        self.driver = os.path.join(system, "c++")
        self.mark_header("header 1")
        self.mark_linked("link 1")
        self.mark_driver("driver 1")

    def mark_header(self, text):
        write(self.header, '__attribute__((used)) static const char qor_header_mark[] = "%s";\n'
              % text)

    def mark_linked(self, text):
        write(self.linked + ".c", 'const char qor_link_mark[] = "%s";\n' % text)
        run(self.c_compiler, "-fPIC", "-c", self.linked + ".c", "-o", self.linked)

    def mark_driver(self, text):
        write(self.driver, '#!/bin/sh\n# %s\nexec "%s" "$@"\n' % (text, self.cxx_compiler))
        os.chmod(self.driver, 0o755)

    def build(self, tree):
        if not os.path.exists(os.path.join(tree, "CMakeCache.txt")):
            run(self.cmake, "-S", self.source_dir, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                "-DQOR_BUILD_TESTS=OFF", "-DQOR_INSTALL=OFF",
                "-DCMAKE_CXX_COMPILER=" + self.driver,
                # Flags reach the command line as they stand: a folder of any name is quoted,
                # the way both the shell and CMake's link step split it.
                "-DCMAKE_C_COMPILER=" + self.c_compiler,
                '-DCMAKE_CXX_FLAGS=-include "%s"' % self.header,
                '-DCMAKE_SHARED_LINKER_FLAGS="%s"' % self.linked)
        run(self.cmake, "--build", tree, "--target", "qor")
        with open(os.path.join(tree, "bin", "libqor.so"), "rb") as file:
            return file.read()


def changed_inputs(scratch, freshen, tree, object_file):
    """The link's own inputs outside the trees are followed by no rule, whatever their times;
    the check finds each, and the build after it makes the tree anew."""
    for changed, what, mark, text, older in [
            (scratch.header, "a header that every object includes", scratch.mark_header,
             "header 2", True),
            (scratch.linked, "an object that every link takes", scratch.mark_linked, "link 2",
             True),
            (scratch.linked, "that object, with a new time", scratch.mark_linked, "link 3", False)]:
        before = scratch.build(tree)
        mark(text)
        if older:
            make_older(changed, object_file)
        check(scratch.build(tree) == before, "make alone rebuilds nothing after a change of %s" % what)
        found = qortest.run(freshen + ["--check", tree])
        check(found.returncode == 1 and changed in found.stdout,
              "the check names %s: %s" % (what, found.stdout.strip()))
        run(*freshen, tree)
        check(scratch.build(tree) != before, "the build after the check makes it anew")


def changed_compiler(scratch, freshen, tree, object_file):
    scratch.mark_driver("driver 2")
    make_older(scratch.driver, object_file)
    found = qortest.run(freshen + ["--check", tree])
    check(found.returncode == 1 and "toolchain changed" in found.stdout and
          scratch.driver in found.stdout,
          "the check names a changed compiler: %s" % found.stdout.strip())
    check(os.path.isdir(tree), "the check alone deletes nothing")
    run(*freshen, tree)
    check(not os.path.exists(tree), "a changed compiler starts the tree afresh")


def main():
    args = arguments(__doc__, ("cmake", {}), ("source_dir", {}), ("work_dir", {}),
                     ("c_compiler", {}), ("cxx_compiler", {}))
    freshen = [sys.executable, os.path.join(args.source_dir, "script", "freshen.py")]
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    pinned_rules(args.source_dir, args.work_dir)

    scratch = Scratch(args.cmake, args.source_dir, args.work_dir, args.c_compiler,
                      args.cxx_compiler)
    tree = os.path.join(args.work_dir, "tree")
    object_file = os.path.join(tree, "entry", "CMakeFiles", "qor.dir", "qor.cpp.o")
    first = scratch.build(tree)
    check(qortest.run(freshen + ["--check", tree]).returncode == 0, "a tree just built is fresh")
    changed_inputs(scratch, freshen, tree, object_file)
    fresh = scratch.build(os.path.join(args.work_dir, "fresh"))
    rebuilt = scratch.build(tree)
    check(rebuilt == fresh and rebuilt != first,
          "the tree rebuilt after the changes is byte for byte a fresh build")
    check(b"header 2" in rebuilt and b"link 3" in rebuilt, "it holds the changed files' marks")
    changed_compiler(scratch, freshen, tree, object_file)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
