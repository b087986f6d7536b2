# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The release verdict of an unpacked archive's own qor-call on its own library, as a user
meets it: the library as released is "as released"; a copy cut short (by as many zeros as the
digest of a DLL pads again, and by more) or with a byte more is not the release's bytes.
A copy of the release's size with one field damaged is a damaged copy of this target's
library, in words that name the field or the table, and of the JSON kind "damaged": a name,
a version or an ordinal that the release never imports (whatever the system lacks), the
header's width, byte order or machine, and an offset past the end. On Linux, the program
alone, with no library named and none beside it, names the library that the loader finds by
its name, as after a package's install, and calls it as released.

Usage: release_verdict.py WORK_DIR UNPACKED_ARCHIVE [EMULATOR...]
"""
import concurrent.futures
import glob
import json
import os
import re
import shutil
import struct
import sys

from damaged_files import pe_offset, put
from qortest import REST, arguments, check, finish, require, run

AS_RELEASED = r"release: +the library of qor \S+ for \S+, as released"
NOT_RELEASED = r"release: +not the bytes of qor \S+ released library"
TIME_LIMIT = 240  # a copy that still loads gets the whole check, under an emulator

# (what the copy is, how it is made from the library's bytes, whether it is the release's)
CASES = [("the library as released", lambda data: data, True)] + [
    ("a copy cut short by %d bytes" % count, lambda data, count=count: data[:-count], False)
    for count in (1, 4, 7)] + [
    ("a copy with a zero byte more", lambda data: data + b"\0", False)]


def replaced(before, after):
    """A copy with the one place that holds `before` made `after`."""
    def make(data):
        require(data.count(before) == 1, "the library holds %r once" % before)
        return data.replace(before, after)
    return make


def elf_field(at, value):
    """A copy with the header's field at `at` made `value`, which takes the file's width."""
    def make(data):
        wide = data[4] == 2
        return put(data, at(wide), value(data, wide))
    return make


# The ELF machine that each target's library is given: another of its width.
OTHER_MACHINE = {62: 183, 183: 62, 40: 3}


def pe_header(data):
    """Where the PE header is, and whether the DLL is 64-bit."""
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    return pe, struct.unpack_from("<H", data, pe + 24)[0] == 0x20b


def pe_ordinal(data):
    """A copy whose first import from KERNEL32.dll is ordinal 33084, as both of its thunk
    tables name it."""
    pe, wide = pe_header(data)
    descriptor = pe_offset(data, struct.unpack_from("<I", data, pe + 24 + (112 if wide else 96)
                                                    + 8)[0])
    while True:
        lookup, name, thunks = struct.unpack_from("<I8xII", data, descriptor)
        require(name != 0, "the DLL imports from KERNEL32.dll")
        if data[pe_offset(data, name):].split(b"\0")[0].upper() == b"KERNEL32.DLL":
            break
        descriptor += 20
    value = struct.pack("<Q", 1 << 63 | 33084) if wide else struct.pack("<I", 1 << 31 | 33084)
    return put(put(data, pe_offset(data, lookup), value), pe_offset(data, thunks), value)


def pe_machine(machine):
    """A copy whose machine field is `machine`, or the other width's when None."""
    def make(data):
        pe, wide = pe_header(data)
        return put(data, pe + 4, struct.pack("<H", machine or (0x14c if wide else 0x8664)))
    return make


def pe_section_offset(data):
    """A copy whose first section's bytes lie 1 MiB later, past the file's end."""
    pe, _ = pe_header(data)
    at = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0] + 20
    return put(data, at, struct.pack("<I", struct.unpack_from("<I", data, at)[0] + (1 << 20)))


FULL_LENGTH = r"past the end of the file, whose \d+ bytes are the full length of qor \S+ " \
    r"released library: the table that names that range is damaged"
NEVER_NEEDED = r"it has the size of qor \S+ released library, and its %s, which that library " \
    r"never needs"

EXPORT_NAME = r"it has the size of qor \S+ released library, and it loads, but names no " \
    r"QOR_Function: the names of its %s are damaged"

# (what is changed, how the copy is made, what the words must say after "the file is
# damaged:"): each copy keeps the release's size.
DAMAGE = {
    "elf": [
        ("the needed libc.so.6 made libq.so.6", replaced(b"\0libc.so.6\0", b"\0libq.so.6\0"),
         NEVER_NEEDED % r"dynamic section needs libq\.so\.6"),
        ("the version GLIBC_2.17 made GLIBC_2.99",
         replaced(b"\0GLIBC_2.17\0", b"\0GLIBC_2.99\0"),
         NEVER_NEEDED % r"table of needed versions names GLIBC_2\.99 of libc\.so\.6 \(for \w+\)"),
        ("the class byte made the other width's",
         elf_field(lambda wide: 4, lambda data, wide: b"\1" if wide else b"\2"),
         r"its class byte \(byte 4\) says (32|64)-bit, but its machine field and the rest of "
         r"its header are a (64|32)-bit library's"),
        ("the data byte made big-endian", elf_field(lambda wide: 5, lambda data, wide: b"\2"),
         r"its data byte \(byte 5\) says big-endian, but the rest of its header is a "
         r"little-endian library's"),
        ("the machine field made another processor's of its width",
         elf_field(lambda wide: 18, lambda data, wide: struct.pack(
             "<H", OTHER_MACHINE[struct.unpack_from("<H", data, 18)[0]])),
         r"its machine field names (?!processor)[^,]+, but its relocations are those of "),
        ("the machine field made a number of no processor",
         elf_field(lambda wide: 19, lambda data, wide: b"\x40"),
         r"its machine field names processor \d+, but its relocations are those of "),
        ("the export's name made QOR_Functiom",
         replaced(b"QOR_Function\0", b"QOR_Functiom\0"), EXPORT_NAME % "symbols"),
        ("the section headers' offset 64 KiB later",
         elf_field(lambda wide: 40 if wide else 32, lambda data, wide: struct.pack(
             "<Q" if wide else "<I",
             struct.unpack_from("<Q" if wide else "<I", data, 40 if wide else 32)[0] + 65536)),
         r"its section headers run to byte \d+, " + FULL_LENGTH),
    ],
    "pe": [
        ("the import Sleep made Slepp", replaced(b"Sleep\0", b"Slepp\0"),
         NEVER_NEEDED % r"import table names Slepp of KERNEL32\.dll"),
        ("the DLL msvcrt.dll made msvcrq.dll", replaced(b"msvcrt.dll\0", b"msvcrq.dll\0"),
         NEVER_NEEDED % r"import table names msvcrq\.dll"),
        ("the first import from KERNEL32.dll made ordinal 33084", pe_ordinal,
         NEVER_NEEDED % r"import table names ordinal 33084 of KERNEL32\.dll"),
        ("the machine field made the other width's", pe_machine(None),
         r"its machine field \(0x[0-9a-f]+\) names a (32|64)-bit processor, but its optional "
         r"header is a (64|32)-bit DLL's"),
        ("the machine field made a number of no processor", pe_machine(0x8665),
         r"its machine field \(0x8665\) names no processor of any Windows"),
        ("the export's name made QOR_Functiom",
         replaced(b"QOR_Function\0", b"QOR_Functiom\0"), EXPORT_NAME % "exports"),
        ("the first section's offset 1 MiB later", pe_section_offset,
         r"a section that the loader maps runs to byte \d+, " + FULL_LENGTH),
    ],
}
SYSTEM_BLAMED = r"system is older|needs a newer Windows|missing from this system|not on this system"


def library_of(unpacked):
    """The archive's library file itself: the DLL, or the real file behind the links."""
    found = [path for path in glob.glob(os.path.join(unpacked, "bin", "qor.dll")) +
             glob.glob(os.path.join(unpacked, "lib", "libqor.so.*"))
             if not os.path.islink(path)]
    require(len(found) == 1, "the archive holds one library file", ", ".join(found))
    return found[0]


def alone(work, unpacked, program, environment, emulator):
    """The archive's program as it runs given no library: on Linux alone in a folder, with the
    loader pointed at the archive's library folder, as after a package's install; on Windows
    beside its DLL, as the archive holds it. As (program, environment, folder, the end of the
    path that it must name). Made before any other thread starts programs: a program that
    another thread's fork still holds open for writing cannot be started (ETXTBSY)."""
    library = library_of(unpacked)
    if library.endswith(".dll"):
        return program, environment, os.path.dirname(program[-1]), os.path.basename(library)
    programs = [path for path in glob.glob(os.path.join(unpacked, "bin", "qor-call-*"))
                if not path.endswith(".exe")]
    require(len(programs) == 1, "the archive holds one program file", ", ".join(programs))
    folder = os.path.join(work, "alone")
    os.makedirs(folder)
    return (emulator + [shutil.copy(programs[0], folder)],
            dict(environment, LD_LIBRARY_PATH=os.path.join(unpacked, "lib")), folder,
            os.path.join(unpacked, "lib", os.path.basename(library)))


def found_without_a_name(program, environment, cwd, expected, version):
    """The program given no library, in check and in call mode, names the file that it
    loaded, and calls it as released; its report holds the archive's `version` and commit,
    and the machine's C library."""
    for mode in (["--check"], ["wait=5"]):
        done = run(program + mode, timeout=TIME_LIMIT, env=environment, cwd=cwd,
                   errors="replace")
        named = re.search(r"^  path: +(.*)$", done.stdout, re.M)
        found = named.group(1) if named else "no path"
        check(done.returncode == 0 and found.replace("\\", "/").endswith(expected) and
              re.search(r"^  SHA-256: +[0-9a-f]{64}$", done.stdout, re.M) is not None and
              re.search(AS_RELEASED, done.stdout) is not None and
              (mode == ["--check"] or re.search(r"^Result=5  \(", done.stdout, re.M)),
              "no library named, %s: the report names the one that was loaded, %s, as released"
              % (mode[0], found), done.stdout[-1500:])
    # The facts that the archive's BUILD-INFO and the machine give, in the text and the JSON.
    done = run(program + ["--check"], timeout=TIME_LIMIT, env=environment, cwd=cwd,
               errors="replace")
    facts = [r"^  version: +%s \(BUILD-INFO\)$" % re.escape(version),
             r"^  commit: {4}[0-9a-f]{40}( with local changes)?$"]
    if not expected.endswith(".dll"):
        facts.append(r"^  C library: glibc [0-9]+\.[0-9]+")
    missing = [fact for fact in facts if re.search(fact, done.stdout, re.M) is None]
    check(done.returncode == 0 and not missing, "the archive's version and commit, from its "
          "BUILD-INFO, and the C library, each as it is", "\n".join(missing) + "\n" +
          done.stdout[-1500:])
    done = run(program + ["--check", "--json"], timeout=TIME_LIMIT, env=environment, cwd=cwd,
               errors="replace")
    try:
        report = json.loads(done.stdout)
    except ValueError:
        report = {"library": {}, "machine": {}}
    library, machine = report["library"], report["machine"]
    check(done.returncode == 0 and library.get("version") == {"value": version,
                                                              "source": "BUILD-INFO"} and
          re.fullmatch(r"[0-9a-f]{40}( with local changes)?",
                       (library.get("commit") or {}).get("value") or "") is not None and
          (expected.endswith(".dll") or re.match(r"[0-9]+\.[0-9]+", machine.get("glibc") or "")),
          "the document holds the same facts", done.stdout[-1500:])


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
        what, make, words = case
        content = make(data)
        require(len(content) == len(data), "a copy with %s keeps the release's size" % what)
        copy = os.path.join(work, "damaged-%d-%s" % (damage.index(case), os.path.basename(library)))
        with open(copy, "wb") as file:
            file.write(content)
        done = run(program + ["--check", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        text = " ".join(done.stdout.split())
        check(done.returncode == 1 and re.search("the file is damaged: " + words, text) is not None
              and re.search(SYSTEM_BLAMED, text) is None,
              "a copy with %s: the file is damaged, in words that say where" % what,
              done.stdout[-1500:])
        done = run(program + ["--check", "--json", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        try:
            failure = json.loads(done.stdout)["failure"] or {}
        except ValueError:
            failure = {}
        check(done.returncode == 1 and failure.get("kind") == "damaged" and
              re.search(words, failure.get("words") or "") is not None,
              "a copy with %s: the JSON's kind is damaged" % what, done.stdout[-1500:])

    lonely = alone(work, unpacked, program, environment, args.emulator)
    with concurrent.futures.ThreadPoolExecutor(len(CASES) + 1) as pool:
        for _ in pool.map(judged, damage):
            pass
        version = re.match(r"qor-([0-9]+\.[0-9]+\.[0-9]+)-", os.path.basename(unpacked))
        require(version is not None, "the archive's folder names its version", unpacked)
        found = pool.submit(found_without_a_name, *lonely, version.group(1))
        said = list(pool.map(verdict, range(len(CASES))))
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
