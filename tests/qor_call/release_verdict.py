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
import random
import re
import shutil
import struct
import sys

from damaged_files import pe_offset, put
from qortest import REST, arguments, check, finish, must_run, require, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "cmake"))
import release_digest  # noqa: E402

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


def pe_signature_changed(data):
    """A copy whose PE signature reads PF."""
    pe, _ = pe_header(data)
    return put(data, pe + 1, b"F")


def pe_section_offset(data):
    """A copy whose first section's bytes lie 1 MiB later, past the file's end."""
    pe, _ = pe_header(data)
    at = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0] + 20
    return put(data, at, struct.pack("<I", struct.unpack_from("<I", data, at)[0] + (1 << 20)))


# The words of a copy of the release's size: the parts whose bytes differ, named and placed.
PARTS = r"it has the size of qor \S+ released library, and its bytes differ from the release's " \
    r"in (its [^()]+ \((\.[\w.]+, )?bytes \d+ to \d+\)(, | and )?)*"
DYNSTR = r"its dynamic symbol names \(\.dynstr, bytes \d+ to \d+\)"
DYNSYM = r"its dynamic symbol table \(\.dynsym, bytes \d+ to \d+\)"
ELF_HEADER = r"its ELF header \(bytes 0 to \d+\)"
PE_HEADER = r"its PE header \(bytes \d+ to \d+\)"
IMPORTS = r"its import directory \(bytes \d+ to \d+\)"
EXPORTS = r"its export directory \(bytes \d+ to \d+\)"
SECTIONS = r"its section table \(bytes \d+ to \d+\)"


def dynamic_symbol(data, name):
    """The offset of the entry of the dynamic symbol `name` in an ELF library."""
    wide = data[4] == 2
    word = "<Q" if wide else "<I"
    shoff = struct.unpack_from(word, data, 40 if wide else 32)[0]
    shentsize, shnum = struct.unpack_from("<HH", data, 58 if wide else 46)
    headers = [struct.unpack_from("<II" + word[1] * 4 + "II", data, shoff + i * shentsize)
               for i in range(shnum)]
    for _, kind, _, _, offset, size, link, _ in headers:
        if kind != 11:  # SHT_DYNSYM
            continue
        strings = headers[link][4]
        for at in range(offset, offset + size, 24 if wide else 16):
            start = strings + struct.unpack_from("<I", data, at)[0]
            if data[start:data.index(b"\0", start)] == name:
                return at
    raise ValueError("no dynamic symbol %s" % name)


def symbol_info(change):
    """A copy whose QOR_Function is bound LOCAL ("local") or made HIDDEN ("hidden")."""
    def make(data):
        at = dynamic_symbol(data, b"QOR_Function")
        info, other = (at + 4, at + 5) if data[4] == 2 else (at + 12, at + 13)
        if change == "local":
            return put(data, info, bytes([data[info] & 0x0f]))
        return put(data, other, bytes([(data[other] & ~3) | 2]))
    return make


def float_abi(data):
    """A copy of a 32-bit ARM library with the other float ABI's flags; None for any other."""
    if struct.unpack_from("<H", data, 18)[0] != 40:
        return None
    return put(data, 36, struct.pack("<I", struct.unpack_from("<I", data, 36)[0] ^ 0x600))


def elf_type(kind):
    return elf_field(lambda wide: 16, lambda data, wide: struct.pack("<H", kind))


# (what is changed, how the copy is made, what the words name, the kind of its JSON): each copy
# keeps the release's size, and its words name the parts that differ before anything else.
DAMAGE = {
    "elf": [
        ("the needed libc.so.6 made libq.so.6", replaced(b"\0libc.so.6\0", b"\0libq.so.6\0"),
         DYNSTR),
        ("the version GLIBC_2.17 made GLIBC_2.99",
         replaced(b"\0GLIBC_2.17\0", b"\0GLIBC_2.99\0"), DYNSTR),
        ("an imported symbol renamed", replaced(b"\0clock_nanosleep\0", b"\0clock_nanosleeq\0"),
         DYNSTR),
        ("the class byte made the other width's",
         elf_field(lambda wide: 4, lambda data, wide: b"\1" if wide else b"\2"), ELF_HEADER),
        ("the data byte made big-endian", elf_field(lambda wide: 5, lambda data, wide: b"\2"),
         ELF_HEADER),
        ("a magic byte changed", elf_field(lambda wide: 3, lambda data, wide: b"G"), ELF_HEADER),
        ("its type made a program's", elf_type(2), ELF_HEADER),
        ("its type made an object file's", elf_type(1), ELF_HEADER),
        ("the machine field made another processor's of its width",
         elf_field(lambda wide: 18, lambda data, wide: struct.pack(
             "<H", OTHER_MACHINE[struct.unpack_from("<H", data, 18)[0]])), ELF_HEADER),
        ("the machine field made a number of no processor",
         elf_field(lambda wide: 19, lambda data, wide: b"\x40"), ELF_HEADER),
        ("the flags made the other float ABI's", float_abi, ELF_HEADER),
        ("the export's name made QOR_Functiom",
         replaced(b"QOR_Function\0", b"QOR_Functiom\0"), DYNSTR),
        ("QOR_Function bound LOCAL", symbol_info("local"), DYNSYM),
        ("QOR_Function made HIDDEN", symbol_info("hidden"), DYNSYM),
        ("the section headers' offset 64 KiB later",
         elf_field(lambda wide: 40 if wide else 32, lambda data, wide: struct.pack(
             "<Q" if wide else "<I",
             struct.unpack_from("<Q" if wide else "<I", data, 40 if wide else 32)[0] + 65536)),
         ELF_HEADER),
    ],
    "pe": [
        ("the import Sleep made Slepp", replaced(b"Sleep\0", b"Slepp\0"), IMPORTS),
        ("the import Sleep made Beep, which every Windows has",
         replaced(b"Sleep\0", b"Beep\0\0"), IMPORTS),
        ("the DLL msvcrt.dll made msvcrq.dll", replaced(b"msvcrt.dll\0", b"msvcrq.dll\0"),
         IMPORTS),
        ("the first import from KERNEL32.dll made ordinal 33084", pe_ordinal, IMPORTS),
        ("the machine field made the other width's", pe_machine(None), PE_HEADER),
        ("the machine field made ARM64's", pe_machine(0xaa64), PE_HEADER),
        ("the machine field made a number of no processor", pe_machine(0x8665), PE_HEADER),
        ("its signature PE made PF", pe_signature_changed, PE_HEADER),
        ("the export's name made QOR_Functiom",
         replaced(b"QOR_Function\0", b"QOR_Functiom\0"), EXPORTS),
        ("the first section's offset 1 MiB later", pe_section_offset, SECTIONS),
    ],
}
# A byte changed in what no loader reads: the load is tried all the same, and holds, and the
# copy is damaged beside it, in the part that the byte lies in.
def section_headers_byte(data):
    shoff = struct.unpack_from("<Q" if data[4] == 2 else "<I", data, 40 if data[4] == 2 else 32)[0]
    # The alignment of the table's second section, which no loader reads.
    at = shoff + (64 if data[4] == 2 else 40) + (48 if data[4] == 2 else 32)
    return put(data, at, bytes([data[at] ^ 0x10]))


def dos_stub_byte(data):
    return put(data, 0x50, bytes([data[0x50] ^ 1]))


UNREAD = {"elf": [("a byte of its section headers", section_headers_byte,
                   r"its section headers \(bytes \d+ to \d+\)")],
          "pe": [("a byte of its DOS stub", dos_stub_byte, r"its DOS stub \(bytes 64 to \d+\)")]}
SYSTEM_BLAMED = r"system is older|needs a newer Windows|missing from this system|not on this system"


SIGNATURES = {}


def pe_signed(data, work):
    """The DLL signed as a release is, with a key and certificate made for the test: signed
    once, however many copies take it."""
    if data in SIGNATURES:
        return SIGNATURES[data]
    keys = os.path.join(work, "signing-key")
    os.makedirs(keys, exist_ok=True)
    key, certificate = os.path.join(keys, "key.pem"), os.path.join(keys, "cert.pem")
    if not os.path.exists(certificate):
        must_run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                  "-out", certificate, "-days", "2", "-subj", "/CN=qor release test"],
                 timeout=60)
    unsigned, signed = os.path.join(keys, "unsigned.dll"), os.path.join(keys, "signed.dll")
    with open(unsigned, "wb") as file:
        file.write(data)
    if os.path.exists(signed):
        os.unlink(signed)
    must_run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256",
              "-in", unsigned, "-out", signed], timeout=60)
    with open(signed, "rb") as file:
        SIGNATURES[data] = file.read()
    return SIGNATURES[data]


def pe_places(data):
    """Where a DLL's checksum and certificate entry lie."""
    pe, wide = pe_header(data)
    return pe + 24 + 64, pe + 24 + (112 if wide else 96) + 32


def pe_entry(offset, length, appended=b""):
    """A copy with its certificate entry made (offset, length), and `appended` after it."""
    def make(data, work):
        _, entry = pe_places(data)
        if offset is None:
            return put(data, entry, struct.pack("<II", len(data), len(appended))) + appended
        return put(data, entry, struct.pack("<II", offset, length)) + appended
    return make


def pe_checksum_changed(signed):
    def make(data, work):
        data = pe_signed(data, work) if signed else data
        at, _ = pe_places(data)
        return put(data, at, struct.pack("<I", (struct.unpack_from("<I", data, at)[0] + 1)
                                         & 0xffffffff))
    return make


def pe_digest_changed(data, work):
    """The signed DLL with a byte of the Authenticode digest that its signature holds changed."""
    signed = pe_signed(data, work)
    _, entry = pe_places(signed)
    table = struct.unpack_from("<I", signed, entry)[0]
    digest = bytes.fromhex(release_digest.digest(data)[0])
    at = signed.find(digest, table)
    require(at > 0, "the signature holds the Authenticode digest")
    return put(signed, at, bytes([signed[at] ^ 1]))


def pe_revision_changed(data, work):
    """The signed DLL with its WIN_CERTIFICATE's revision made 1.0."""
    signed = pe_signed(data, work)
    _, entry = pe_places(signed)
    table = struct.unpack_from("<I", signed, entry)[0]
    return put(signed, table + 4, struct.pack("<H", 0x0100))


RANDOM = random.Random(20270104)
NOISE = bytes(RANDOM.randrange(256) for _ in range(4096))
HEADER = struct.pack("<IHH", 4096, 0x0200, 0x0002) + NOISE[8:]

# (what is signed or changed, how, whether it is as released, what the note says): a DLL is
# the release's with a signature added the way signing adds one, and no other way.
SIGNED = [
    ("the DLL signed with a key made for the test", lambda data, work: pe_signed(data, work),
     True, r"with a signature added, whose Authenticode digest is the release's; who signed "
     r"it, and whether the signature verifies, osslsigncode verify or signtool verify says"),
    ("its checksum changed, and nothing else", pe_checksum_changed(False), False,
     r"its checksum \(bytes \d+ to \d+\) is not the release's"),
    ("its certificate entry made (0, 256)", pe_entry(0, 256), False,
     r"its certificate entry \(bytes \d+ to \d+\) names bytes 0 to 255, where a signature"),
    ("its certificate entry made (its length, 0)", pe_entry(None, 0), False,
     r"its certificate entry \(bytes \d+ to \d+\) names no bytes at byte \d+"),
    ("its certificate entry made (0xfffffff0, 16)", pe_entry(0xfffffff0, 16), False,
     r"names bytes 4294967280 to 4294967295"),
    ("4 KiB of random bytes appended, the certificate entry naming them",
     pe_entry(None, 4096, NOISE), False,
     r"its signature area \(bytes \d+ to \d+\) holds no one WIN_CERTIFICATE of revision 2\.0 "
     r"with PKCS#7 signed data"),
    ("a WIN_CERTIFICATE header with a random body appended", pe_entry(None, 4096, HEADER), False,
     r"its signature area \(bytes \d+ to \d+\) holds no PKCS#7 signed data with an "
     r"Authenticode digest in SHA-256"),
    ("the signed DLL's WIN_CERTIFICATE made of revision 1.0", pe_revision_changed, False,
     r"holds no one WIN_CERTIFICATE of revision 2\.0 with PKCS#7 signed data"),
    ("the signed DLL with its checksum changed", pe_checksum_changed(True), False,
     r"its checksum \(bytes \d+ to \d+\) is not the signed file's own"),
    ("the signed DLL with a byte of its signature's digest changed", pe_digest_changed, False,
     r"the Authenticode digest that its signature holds is not this file's, nor the release's"),
    ("the signed DLL with a byte after its signature",
     lambda data, work: pe_signed(data, work) + b"\0", False,
     r"its certificate entry \(bytes \d+ to \d+\) names bytes \d+ to \d+, where a signature"),
]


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
        what, make, part = case
        content = make(data)
        if content is None:
            return
        require(len(content) == len(data), "a copy with %s keeps the release's size" % what)
        copy = os.path.join(work, "damaged-%d-%s" % (damage.index(case), os.path.basename(library)))
        with open(copy, "wb") as file:
            file.write(content)
        done = run(program + ["--check", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        text = " ".join(done.stdout.split())
        check(done.returncode == 1 and re.search("the file is damaged: " + PARTS + part, text)
              is not None and re.search(SYSTEM_BLAMED, text) is None,
              "a copy with %s: the file is damaged, in words that name the part that differs"
              % what, done.stdout[-1500:])
        done = run(program + ["--check", "--json", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        try:
            report = json.loads(done.stdout)
        except ValueError:
            report = {"failure": None, "library": {}}
        failure = report["failure"] or {}
        check(done.returncode == 1 and failure.get("kind") == "damaged" and
              re.search(PARTS + part, failure.get("words") or "") is not None and
              report["library"].get("differs"),
              "a copy with %s: the JSON's kind is damaged, and it names the parts" % what,
              done.stdout[-1500:])

    def unread(case):
        what, make, part = case
        copy = os.path.join(work, "unread-%s" % os.path.basename(library))
        with open(copy, "wb") as file:
            file.write(make(data))
        done = run(program + ["--check", "--json", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        try:
            report = json.loads(done.stdout)
        except ValueError:
            report = {"checks": [], "failure": None}
        outcomes = {c["id"]: c["outcome"] for c in report["checks"]}
        check(done.returncode == 1 and outcomes.get("library.load") == "held" and
              outcomes.get("library.intact") == "failed" and
              (report["failure"] or {}).get("kind") == "damaged" and
              re.search(part, (report["failure"] or {}).get("words", "")) is not None,
              "a copy with %s loads, tried all the same, and is damaged in that part" % what,
              done.stdout[-1500:])

    def signed(case):
        what, make, released, note = case
        copy = os.path.join(work, "signed-%d-%s" % (SIGNED.index(case), os.path.basename(library)))
        with open(copy, "wb") as file:
            file.write(make(data, work))
        done = run(program + ["--check", "--json", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace")
        try:
            found = json.loads(done.stdout)["library"]
        except (ValueError, KeyError):
            found = {}
        # The release's own parts, a signature added: the digests of the two forms agree.
        check(found.get("release") == ("as-released" if released else "not-released") and
              re.search(note, found.get("release_note") or "") is not None and
              (not released or found.get("differs") == []),
              "%s: %s" % (what, "as released" if released else "not the release's bytes"),
              done.stdout[-1500:])
        text = run(program + ["--check", copy], timeout=TIME_LIMIT, env=environment,
                   cwd=bin_dir, errors="replace").stdout
        check(re.search((AS_RELEASED if released else NOT_RELEASED) + ".*" + note,
                        " ".join(text.split())) is not None,
              "%s: the text says the same" % what, text[-1500:])

    for case in UNREAD["pe" if windows else "elf"]:
        unread(case)
    if windows:
        # Signed once, before the copies are checked side by side.
        pe_signed(data, work)
        with concurrent.futures.ThreadPoolExecutor(len(SIGNED)) as pool:
            for _ in pool.map(signed, SIGNED):
                pass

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
        # A copy cut short whose bytes are all the release's is said to be just that.
        cut = re.match(r"a copy cut short by (\d+) bytes", what)
        holds = r"the file is cut short: it holds the first %d of the %d bytes of qor \S+ " \
            r"released library" % (len(data) - int(cut[1]), len(data)) if cut else ""
        check(re.search(words, text) is not None and re.search(other, text) is None and
              re.search(holds, " ".join(text.split())) is not None,
              "%s: %s" % (what, verdicts[0] if verdicts else "no verdict"), text[-1500:])
    return finish()


if __name__ == "__main__":
    sys.exit(main())
