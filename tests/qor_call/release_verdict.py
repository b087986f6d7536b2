# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The release verdict of an unpacked archive's own qor-call on its own library, as a user
meets it: the library as released is "as released"; a copy cut short (by as many zeros as the
digest of a DLL pads again, and by more) or with a byte more is not the release's bytes.
A copy of the release's size whose table names a library, a version or a function that the
release never needs is damaged, whatever the system lacks. On Linux, the program alone, with no library named and none beside it, names the library that
the loader finds by its name, as after a package's install, and calls it as released.

Usage: release_verdict.py WORK_DIR UNPACKED_ARCHIVE [EMULATOR...]
"""
import concurrent.futures
import glob
import os
import re
import shutil
import sys

from qortest import REST, arguments, check, finish, require, run

AS_RELEASED = r"release: +the library of qor \S+ for \S+, as released"
NOT_RELEASED = r"release: +not the bytes of qor \S+ released library"
TIME_LIMIT = 240  # a copy that still loads gets the whole check, under an emulator

# (what the copy is, how it is made from the library's bytes, whether it is the release's)
CASES = [("the library as released", lambda data: data, True)] + [
    ("a copy cut short by %d bytes" % count, lambda data, count=count: data[:-count], False)
    for count in (1, 4, 7)] + [
    ("a copy with a zero byte more", lambda data: data + b"\0", False)]


# (what is changed, the bytes and what they become): each names what no system has, and what
# the release never needs; the words must blame the file, never the system.
DAMAGE = {
    "elf": [("the needed libc.so.6 made libq.so.6", b"\0libc.so.6\0", b"\0libq.so.6\0"),
            ("the version GLIBC_2.17 made GLIBC_2.99", b"\0GLIBC_2.17\0", b"\0GLIBC_2.99\0")],
    "pe": [("the import Sleep made Slepp", b"Sleep\0", b"Slepp\0"),
           ("the DLL msvcrt.dll made msvcrq.dll", b"msvcrt.dll\0", b"msvcrq.dll\0")],
}
DAMAGED = r"the file is damaged: +it has the size of qor \S+ released library, and it"
SYSTEM_BLAMED = r"system is older|needs a newer Windows|missing from this system|not on this system"


def library_of(unpacked):
    """The archive's library file itself: the DLL, or the real file behind the links."""
    found = [path for path in glob.glob(os.path.join(unpacked, "bin", "qor.dll")) +
             glob.glob(os.path.join(unpacked, "lib", "libqor.so.*"))
             if not os.path.islink(path)]
    require(len(found) == 1, "the archive holds one library file", ", ".join(found))
    return found[0]


def found_by_name(work, unpacked, emulator):
    """The archive's program alone in a folder, with the loader pointed at the archive's
    library folder: the report's Library section is the file that the loader found."""
    programs = [path for path in glob.glob(os.path.join(unpacked, "bin", "qor-call-*"))
                if not path.endswith(".exe")]
    require(len(programs) == 1, "the archive holds one program file", ", ".join(programs))
    alone = os.path.join(work, "alone")
    os.makedirs(alone)
    program = shutil.copy(programs[0], alone)
    environment = dict(os.environ, LD_LIBRARY_PATH=os.path.join(unpacked, "lib"))
    done = run(emulator + [program, "--check"], timeout=TIME_LIMIT, env=environment, cwd=alone,
               errors="replace")
    expected = os.path.join(unpacked, "lib", os.path.basename(library_of(unpacked)))
    named = re.search(r"^  path: +(.*)$", done.stdout, re.M)
    check(done.returncode == 0 and named is not None and named.group(1) == expected and
          re.search(AS_RELEASED, done.stdout) is not None,
          "no library named: the report names the one that the loader found, %s, as released"
          % (named.group(1) if named else "no path"), done.stdout[-1500:])


def main():
    args = arguments(__doc__, ("work_dir", {}), ("unpacked", {}),
                     ("emulator", {"nargs": REST, "metavar": "EMULATOR"}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    unpacked = os.path.abspath(args.unpacked)
    library = library_of(unpacked)
    with open(library, "rb") as file:
        data = file.read()
    bin_dir = os.path.join(unpacked, "bin")
    windows = library.endswith(".dll")
    environment = dict(os.environ)
    if windows:
        program = args.emulator + [os.path.join(bin_dir, "qor-call.exe")]
    else:
        program = ["sh", os.path.join(bin_dir, "qor-call")]
        if args.emulator:
            # qemu-user's -L SYSROOT: the script looks at the sysroot, the emulator runs it.
            environment.update(QOR_CALL_ROOT=args.emulator[-1],
                               QOR_CALL_EMULATOR=" ".join(args.emulator))

    def verdict(index):
        what, make, _ = CASES[index]
        copy = os.path.join(work, "copy-%d-%s" % (index, os.path.basename(library)))
        with open(copy, "wb") as file:
            file.write(make(data))
        done = run(program + ["--check", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        return done.stdout.replace(work, "WORK_DIR")

    damage = DAMAGE["pe" if windows else "elf"]

    def judged(case):
        what, before, after = case
        require(data.count(before) == 1, "the library holds %r once" % before)
        copy = os.path.join(work, "damaged-%d-%s" % (damage.index(case), os.path.basename(library)))
        with open(copy, "wb") as file:
            file.write(data.replace(before, after))
        done = run(program + ["--check", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        text = " ".join(done.stdout.split())
        check(done.returncode == 1 and re.search(DAMAGED, text) is not None and
              re.search(SYSTEM_BLAMED, text) is None,
              "a copy with %s: the file is damaged, not the system short" % what,
              done.stdout[-1500:])

    with concurrent.futures.ThreadPoolExecutor(len(CASES) + 1) as pool:
        for _ in pool.map(judged, damage):
            pass
        found = None if windows else pool.submit(found_by_name, work, unpacked, args.emulator)
        said = list(pool.map(verdict, range(len(CASES))))
        if found:
            found.result()
    for (what, _, released), text in zip(CASES, said):
        words = AS_RELEASED if released else NOT_RELEASED
        other = NOT_RELEASED if released else AS_RELEASED
        verdicts = re.findall(r"release: .*", text)
        check(re.search(words, text) is not None and re.search(other, text) is None,
              "%s: %s" % (what, verdicts[0] if verdicts else "no verdict"), text[-1500:])
    return finish()


if __name__ == "__main__":
    sys.exit(main())
