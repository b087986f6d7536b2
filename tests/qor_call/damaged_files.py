# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Hands qor-call files that no loader should take, or that crash or hang whatever loads
them, made from the real library: cut short at many lengths, as an interrupted copy leaves
it; with bytes of its headers changed, some at random from a fixed seed; with one place
damaged that the loader, the lookup, a call, the cancellation or the unload reaches; and a
FIFO and a sparse file of over 4 GiB. Each goes through a call and through --check, which
must end with exit status 0 or 1 within its limit, never by a signal, and in the words that
the case expects; the check names each copy as not the release's own library, and nothing
that the program prints holds a byte of the file raw.

Usage: damaged_files.py [--headers-only] [--patience SECONDS] WORK_DIR LIBRARY [EMULATOR...]
                        PROGRAM
With QOR_SANITIZED set in the environment, the program is a sanitizer's build. With
--headers-only, LIBRARY is another system's, and only the cases that the header reader
decides are run: the reader is the same code on every system. A copy whose code loops forever
is given the patience SECONDS (by default the program's own), so that its hang costs no more.
"""
import concurrent.futures
import os
import random
import re
import socket
import struct
import subprocess
import sys

from qortest import REST, arguments, check, finish, skip

# A step that hangs takes the program's patience to be called hung, a whole check a few
# seconds, under an emulator a few more.
LIMIT = 60

# Machine code per processor: a jump to itself, and an undefined instruction.
LOOP = {62: b"\xeb\xfe", 183: b"\x00\x00\x00\x14", 40: b"\xfe\xff\xff\xea"}
TRAP = {62: b"\x0f\x0b", 183: b"\x00\x00\x00\x00", 40: b"\xf0\x00\xf0\xe7"}
THUMB_LOOP, THUMB_TRAP = b"\xfe\xe7", b"\x00\xde"

# Before an expected pattern: only --check must say it.
CHECKED = "(--check) "

# What a crash and a hang of a call are called; a sanitizer's runtime may take a crash for
# its own and end the child with a status instead.
CRASH = r"the library crashed \(SIG(SEGV|BUS|ILL)\b[^)]*\) in its call of "
if os.environ.get("QOR_SANITIZED"):
    CRASH = r"the library crashed \(SIG[A-Z]+\b[^)]*\) in its call of |the process ended"
# What a copy whose code loops forever is called, with the patience that it was given: the
# limit of a call is its wait and the patience beyond, "2.2 s" for wait=250.
HANG = r"its call of \S+ did not end within %s(\.[0-9])? s: the library hung there"
# Such a copy's words name it so.
LOOPS = "a jump to itself"

# A call's command: long enough that a wait that was skipped cannot pass for a short one on
# a loaded machine.
CALL = "wait=100"


class Elf:
    """The parts of a little-endian ELF file that the cases change, by their file offsets."""

    def __init__(self, data):
        self.data = data
        self.wide = data[4] == 2
        self.word = "<Q" if self.wide else "<I"
        self.word_size = 8 if self.wide else 4
        self.machine = struct.unpack_from("<H", data, 18)[0]
        if self.wide:
            self.phoff, self.shoff = struct.unpack_from("<QQ", data, 32)
            self.phentsize, self.phnum, self.shentsize, self.shnum, self.shstrndx = \
                struct.unpack_from("<HHHHH", data, 54)
        else:
            self.phoff, self.shoff = struct.unpack_from("<II", data, 28)
            self.phentsize, self.phnum, self.shentsize, self.shnum, self.shstrndx = \
                struct.unpack_from("<HHHHH", data, 42)
        self.segments = [self._segment(i) for i in range(self.phnum)]
        self.sections = {}
        names = self._section(self.shstrndx)
        for i in range(self.shnum):
            section = self._section(i)
            end = data.index(b"\0", names["offset"] + section["name"])
            section["index"] = i
            self.sections[data[names["offset"] + section["name"]:end].decode()] = section

    def _segment(self, i):
        at = self.phoff + i * self.phentsize
        if self.wide:
            kind, flags, offset, vaddr, _, filesz = struct.unpack_from("<IIQQQQ", self.data, at)
            flags_at = at + 4
        else:
            kind, offset, vaddr, _, filesz, _, flags = struct.unpack_from("<IIIIIII", self.data, at)
            flags_at = at + 24
        return {"at": at, "type": kind, "flags": flags, "flags_at": flags_at, "offset": offset,
                "vaddr": vaddr, "filesz": filesz}

    def _section(self, i):
        at = self.shoff + i * self.shentsize
        if self.wide:
            name, kind, _, addr, offset, size, _, info = struct.unpack_from("<IIQQQQII",
                                                                            self.data, at)
        else:
            name, kind, _, addr, offset, size, _, info = struct.unpack_from("<IIIIIIII",
                                                                            self.data, at)
        return {"at": at, "name": name, "type": kind, "addr": addr, "offset": offset,
                "size": size, "info": info}

    def file_offset(self, address):
        for segment in self.segments:
            if segment["type"] == 1 and \
                    segment["vaddr"] <= address < segment["vaddr"] + segment["filesz"]:
                return address - segment["vaddr"] + segment["offset"]
        raise ValueError("address %#x is in no segment" % address)

    def dynamic(self):
        """Each dynamic entry as (tag, value, offset of the value)."""
        section = self.sections[".dynamic"]
        size = 2 * self.word_size
        for at in range(section["offset"], section["offset"] + section["size"], size):
            tag, value = struct.unpack_from("<" + self.word[1] * 2, self.data, at)
            yield tag, value, at + self.word_size
            if tag == 0:
                break

    def symbol(self, name):
        """The offset and value of a symbol of .dynsym."""
        table, strings = self.sections[".dynsym"], self.sections[".dynstr"]
        size = 24 if self.wide else 16
        for at in range(table["offset"], table["offset"] + table["size"], size):
            name_at = struct.unpack_from("<I", self.data, at)[0]
            end = self.data.index(b"\0", strings["offset"] + name_at)
            if self.data[strings["offset"] + name_at:end] == name.encode():
                value = struct.unpack_from(self.word, self.data, at + (8 if self.wide else 4))[0]
                return (at - table["offset"]) // size, value
        raise ValueError("no symbol " + name)

    def code_at(self, address, loop):
        """An instruction that loops or traps, in the mode of the code at `address`."""
        if self.machine == 40 and address & 1:
            return THUMB_LOOP if loop else THUMB_TRAP
        return (LOOP if loop else TRAP)[self.machine]


def gnu_hash(name):
    h = 5381
    for c in name.encode():
        h = (h * 33 + c) & 0xffffffff
    return h


def plt_relocation(elf, name):
    """The offset of the info word of `name`'s PLT relocation, its kind, and the address of
    the slot that it fills."""
    index, _ = elf.symbol(name)
    wide, rela = elf.wide, ".rela.plt" in elf.sections
    plt = elf.sections[".rela.plt" if rela else ".rel.plt"]
    entry = (3 if rela else 2) * elf.word_size
    for at in range(plt["offset"], plt["offset"] + plt["size"], entry):
        slot, info = struct.unpack_from("<" + elf.word[1] * 2, elf.data, at)
        if (info >> 32 if wide else info >> 8) == index:
            return at + elf.word_size, info & (0xffffffff if wide else 0xff), slot
    raise ValueError("no PLT relocation of " + name)


def plt_stub(elf, slot):
    """The file offset of the PLT entry that jumps through `slot`, decoded as each processor's
    linker writes it."""
    plt = elf.sections[".plt"]
    for at in range(plt["offset"], plt["offset"] + plt["size"] - 11, 4):
        address = plt["addr"] + at - plt["offset"]
        first, second, third = struct.unpack_from("<III", elf.data, at)
        if elf.machine == 62 and elf.data[at:at + 2] == b"\xff\x25":
            target = address + 6 + struct.unpack_from("<i", elf.data, at + 2)[0]
        elif elf.machine == 183 and first & 0x9f00001f == 0x90000010:  # adrp x16
            page = ((first >> 29 & 3) | (first >> 5 & 0x7ffff) << 2) << 12
            target = (address & ~0xfff) + page + (second >> 10 & 0xfff) * 8
        elif elf.machine == 40 and first & 0xfffff000 == 0xe28fc000:  # add ip, pc, #A
            def immediate(insn):
                rotate = (insn >> 8 & 15) * 2
                return ((insn & 255) >> rotate | (insn & 255) << (32 - rotate)) & 0xffffffff
            target = address + 8 + immediate(first) + immediate(second) + (third & 0xfff)
        else:
            continue
        if target & 0xffffffffffffffff == slot:
            return at
    raise ValueError("no PLT entry jumps through %#x" % slot)


def put(data, at, value):
    changed = bytearray(data)
    changed[at:at + len(value)] = value
    return bytes(changed)


def elf_places(whole):
    """One copy per place that the loader, the lookup, a call, the cancellation or the unload
    reaches, each as (what, content), with the byte that it changes named."""
    elf = Elf(whole)
    w = elf.word
    places = []
    for tag, value, at in elf.dynamic():
        if tag == 13:  # DT_FINI: the unload calls it, here the ELF header's first byte
            places.append(("dynamic section: DT_FINI's address made 0, at byte %d" % at,
                           put(whole, at, struct.pack(w, 0))))
    # The hash chain of QOR_Function made to start far outside the table: the lookup.
    gnu = elf.sections[".gnu.hash"]
    nbuckets, symoffset, bloom_size = struct.unpack_from("<III", whole, gnu["offset"])
    bucket = gnu["offset"] + 16 + bloom_size * elf.word_size + \
        4 * (gnu_hash("QOR_Function") % nbuckets)
    places.append(("hash table: QOR_Function's bucket made 0x7fffffff, at byte %d" % bucket,
                   put(whole, bucket, struct.pack("<I", 0x7fffffff))))
    # malloc's PLT relocation made to name symbol 0, so that its slot holds the library's
    # own base: every call's answer.
    info_at, kind, _ = plt_relocation(elf, "malloc")
    places.append(("relocations: malloc's PLT slot made to name symbol 0, at byte %d"
                   % info_at, put(whole, info_at, struct.pack(w, kind))))
    # The first needed version's name made to start one character later ("LIBC_2.17").
    needed = elf.sections[".gnu.version_r"]
    aux = needed["offset"] + struct.unpack_from("<I", whole, needed["offset"] + 8)[0]
    name = struct.unpack_from("<I", whole, aux + 8)[0]
    places.append(("symbol versions: the first needed version's name moved one character, "
                   "at byte %d" % (aux + 8), put(whole, aux + 8, struct.pack("<I", name + 1))))
    # The sleep: its clock's and its own relocations made to name symbol 0, the sleep's made
    # to name the yield, and its PLT entry an undefined instruction, then a jump to itself.
    # Only a call that waits reaches them.
    for name in ("clock_gettime", "clock_nanosleep"):
        info_at, kind, _ = plt_relocation(elf, name)
        places.append(("relocations: %s's PLT slot made to name symbol 0, at byte %d"
                       % (name, info_at), put(whole, info_at, struct.pack(w, kind))))
    info_at, kind, slot = plt_relocation(elf, "clock_nanosleep")
    yield_index, _ = elf.symbol("sched_yield")
    places.append(("relocations: clock_nanosleep's PLT slot made to name sched_yield, at byte %d"
                   % info_at, put(whole, info_at, struct.pack(
                       w, yield_index << 32 | kind if elf.wide else yield_index << 8 | kind))))
    stub = plt_stub(elf, slot)
    places.append(("PLT: clock_nanosleep's entry an undefined instruction, at byte %d" % stub,
                   put(whole, stub, TRAP[elf.machine])))
    places.append(("PLT: clock_nanosleep's entry a jump to itself, at byte %d" % stub,
                   put(whole, stub, LOOP[elf.machine])))
    _, function = elf.symbol("QOR_Function")
    code = elf.file_offset(function & ~1)
    places.append((".text: QOR_Function's first instruction a jump to itself, at byte %d" % code,
                   put(whole, code, elf.code_at(function, loop=True))))
    places.append((".text: QOR_Function's first instruction undefined, at byte %d" % code,
                   put(whole, code, elf.code_at(function, loop=False))))
    fini = [value for tag, value, _ in elf.dynamic() if tag == 13]
    if fini:
        at = elf.file_offset(fini[0] & ~1)
        places.append((".fini: its first instruction undefined, at byte %d" % at,
                       put(whole, at, elf.code_at(fini[0], loop=False))))
    # 32-bit ARM unwinds by .ARM.exidx instead, where a rule it cannot read ends the
    # unwinding as if at the stack's end: a cancelled thread still ends, cancelled.
    if ".ARM.exidx" not in elf.sections:
        # The first CIE's augmentation string starts with a letter of no known meaning: the
        # unwinding of a cancelled thread.
        at = elf.sections[".eh_frame"]["offset"] + 9
        places.append((".eh_frame: the first CIE's augmentation made unknown, at byte %d" % at,
                       put(whole, at, b"X")))
    rodata = elf.sections[".rodata"]["offset"]
    for segment in elf.segments:
        if segment["type"] == 1 and \
                segment["offset"] <= rodata < segment["offset"] + segment["filesz"]:
            places.append(("segment flags: .rodata's segment made unreadable, at byte %d"
                           % segment["flags_at"],
                           put(whole, segment["flags_at"], struct.pack("<I", 0))))
    return places


def pe_offset(whole, rva):
    """The file offset of an RVA of a PE file."""
    pe = struct.unpack_from("<I", whole, 0x3c)[0]
    table = pe + 24 + struct.unpack_from("<H", whole, pe + 20)[0]
    for i in range(struct.unpack_from("<H", whole, pe + 6)[0]):
        size, start, _, raw = struct.unpack_from("<IIII", whole, table + i * 40 + 8)
        if start <= rva < start + size:
            return rva - start + raw
    raise ValueError("RVA %#x is in no section" % rva)


def pe_places(whole):
    pe = struct.unpack_from("<I", whole, 0x3c)[0]
    optional = pe + 24
    wide = struct.unpack_from("<H", whole, optional)[0] == 0x20b
    directories = optional + (112 if wide else 96)
    at = pe_offset(whole, struct.unpack_from("<I", whole, directories)[0]) + 24
    places = [("export directory: NumberOfNames made 0x7fffffff, at byte %d" % at,
               put(whole, at, struct.pack("<I", 0x7fffffff)))]
    ordinals = pe_offset(whole, struct.unpack_from("<I", whole, at + 12)[0])
    places.append(("export directory: QOR_Function's ordinal made 0x7fff, at byte %d" % ordinals,
                   put(whole, ordinals, struct.pack("<H", 0x7fff))))
    # Every QOR_Function in the first 64 KiB renamed, the export's among them: a name that the
    # file still holds further on, as an unstripped DLL's symbol names do, is found there.
    early = [at for at in range(min(len(whole), 65536))
             if whole.startswith(b"QOR_Function\0", at)]
    if whole.find(b"QOR_Function\0", 65536) >= 0:
        renamed = whole
        for at in early:
            renamed = put(renamed, at + 11, b"m")
        places.append(("export names: QOR_Function renamed in the first 64 KiB, at bytes %s"
                       % ", ".join(map(str, early)), renamed))
    # The first name that it imports from KERNEL32.dll made one that no Windows has.
    descriptor = pe_offset(whole, struct.unpack_from("<I", whole, directories + 8)[0])
    while struct.unpack_from("<I", whole, descriptor + 12)[0]:
        names, name = struct.unpack_from("<I8xI", whole, descriptor)
        library = whole[pe_offset(whole, name):].split(b"\0")[0]
        if library.upper() == b"KERNEL32.DLL":
            thunk = struct.unpack_from("<Q" if wide else "<I", whole, pe_offset(whole, names))[0]
            at = pe_offset(whole, thunk & 0x7fffffff) + 2
            places.append(("import directory: the first function from %s renamed, at byte %d"
                           % (library.decode(), at), put(whole, at, b"Q")))
            places.append(("import directory: the first function from %s given a DEL, at byte %d"
                           % (library.decode(), at), put(whole, at, b"\x7f")))
            at = pe_offset(whole, name)
            places.append(("import directory: a byte of the name %s made 0xff, at byte %d"
                           % (library.decode(), at), put(whole, at, b"\xff")))
            # Its first import taken by ordinal 1, which every kernel32 has, and its second
            # renamed: the imports after one by ordinal are read too.
            size = 8 if wide else 4
            ordinal = struct.pack("<Q" if wide else "<I", (1 << (size * 8 - 1)) | 1)
            lookup = pe_offset(whole, names)
            second = struct.unpack_from("<Q" if wide else "<I", whole, lookup + size)[0]
            renamed = put(put(whole, lookup, ordinal), pe_offset(whole, second & 0x7fffffff) + 2,
                          b"Q")
            places.append(("import directory: the first function from %s taken by number 1, and "
                           "the second renamed" % library.decode(), renamed))
            break
        descriptor += 20
    # The entry point, which the load calls, an undefined instruction.
    at = pe_offset(whole, struct.unpack_from("<I", whole, optional + 16)[0])
    places.append(("entry point: an undefined instruction, at byte %d" % at,
                   put(whole, at, TRAP[62])))
    # mov rax, [0] or mov eax, [0]: an access violation, which Wine reports as error 998.
    null_read = b"\x48\x8b\x04\x25\0\0\0\0" if wide else b"\xa1\0\0\0\0"
    places.append(("entry point: a read of address 0, at byte %d" % at,
                   put(whole, at, null_read)))
    return places


def elf_messages(whole):
    """Headers that are wrong in one way each, as (what, content, expect, never)."""
    elf = Elf(whole)
    w = elf.word
    shnum_at = 60 if elf.wide else 48
    shoff_at = 40 if elf.wide else 32
    cases = []
    # The count of sections moved to section 0, as a file with very many of them has it.
    moved = put(whole, shnum_at, b"\0\0")
    moved = put(moved, elf.shoff + (32 if elf.wide else 20), struct.pack(w, elf.shnum))
    cut = elf.shoff + elf.shentsize * elf.shnum // 2
    cases.append(("section count in section 0, the table cut in its middle", moved[:cut],
                  r"cut short.*section headers run to byte %d"
                  % (elf.shoff + elf.shentsize * elf.shnum), r"checks held"))
    if elf.wide:
        cases.append(("section headers at byte 2^64-1",
                      put(whole, shoff_at, struct.pack(w, 2**64 - 1)),
                      r"section headers run from byte 18446744073709551615 .*past the largest "
                      r"offset that 64 bits hold", r"has only"))
        load = next(s for s in elf.segments if s["type"] == 1)
        cases.append(("a segment at byte 2^64-1",
                      put(whole, load["at"] + 8, struct.pack(w, 2**64 - 1)),
                      r"segment that the loader maps runs from byte 18446744073709551615",
                      r"has only"))
    cases.append(("a program (type 2)", put(whole, 16, struct.pack("<H", 2)),
                  r"a program, not a shared library", r"has only|cut short"))
    # The byte order's byte alone changed is damage; a header whose fields read in that order
    # too is of another kind of file.
    cases.append(("a big-endian data byte", put(whole, 5, b"\2"),
                  r"its data byte \(byte 5\) says big-endian, but the rest of its header is a "
                  r"little-endian library's", r"has only|cut short|no qor archive"))
    cases.append(("a big-endian header", put(put(whole, 5, b"\2"), 18, whole[19:17:-1]),
                  r"not a little-endian 32- or 64-bit file", r"has only|cut short|damaged"))
    # Relocation tables that its section headers say are empty tell no processor: no word of
    # one, whatever the machine field says.
    empty = whole
    for section in elf.sections.values():
        if section["type"] in (4, 9):  # SHT_RELA, SHT_REL
            empty = put(empty, section["at"] + (32 if elf.wide else 20), struct.pack(w, 0))
    cases.append(("its relocation tables' sizes made 0", empty, "",
                  r"relocations are those of|processor 0"))
    # A class or data byte of 0 names no width or order at all: damage all the same.
    cases.append(("a class byte of 0", put(whole, 4, b"\0"),
                  r"its class byte \(byte 4\) says no width \(0\), but its machine field and the "
                  r"rest of its header are a (32|64)-bit library's", r"no qor archive"))
    cases.append(("a data byte of 0", put(whole, 5, b"\0"),
                  r"its data byte \(byte 5\) says no byte order, but the rest of its header is a "
                  r"little-endian library's", r"no qor archive"))
    last = elf.segments[-1]
    past = len(whole) + 4096
    beyond = put(whole, last["at"], struct.pack("<I", 1))
    beyond = put(beyond, last["at"] + (8 if elf.wide else 4), struct.pack(w, past))
    beyond = put(beyond, last["at"] + (32 if elf.wide else 16), struct.pack(w, 4096))
    # A file whose section headers, which come last, are whole has no end cut off: a segment
    # past its end is a damaged entry.
    cases.append(("the last program header a segment past the end", beyond,
                  r"a segment that the loader maps runs to byte %d, past the file's \d+ bytes, "
                  r"though the file holds its section headers" % (past + 4096),
                  r"checks held|cut short"))
    entry = 64 if elf.wide else 40
    # Damage in what no loader reads: the library is loaded and called all the same, and the
    # damage said beside.
    unusable = r"section headers are unusable: they are %d bytes each, where ELF's are %d" % (
        entry - 1, entry)
    cases.append(("section headers of %d bytes" % (entry - 1),
                  put(whole, 58 if elf.wide else 46, struct.pack("<H", entry - 1)),
                  (r"Result=\d+  \(.*" + unusable,
                   r"ok +loads through the system's loader.*FAILED +its bytes are whole: .*" +
                   unusable), r"checks held"))
    # A count in section 0 that, times the entry's size, no 64 bits hold; 32 bits hold none
    # that large, only one that runs past the file.
    huge = put(whole, shnum_at, b"\0\0")
    huge = put(huge, elf.shoff + (32 if elf.wide else 20),
               struct.pack(w, 2**63 if elf.wide else 2**32 - 1))
    cases.append(("section count in section 0 too large", huge,
                  r"section headers run for 9223372036854775808 entries of 64 bytes, more than "
                  r"64 bits hold" if elf.wide else r"cut short.*section headers run to byte %d"
                  % (elf.shoff + 40 * (2**32 - 1)), r"checks held"))
    cases.append(("0xffff program headers (PN_XNUM)",
                  put(whole, 56 if elf.wide else 44, b"\xff\xff"),
                  r"program headers run to byte %d, but the file has only"
                  % (elf.phoff + 0xffff * elf.phentsize), r"lie at"))
    cases.append(("program headers of 16 bytes",
                  put(whole, 54 if elf.wide else 42, struct.pack("<H", 16)),
                  r"program headers are unusable", r"has only|cut short"))
    no_load = bytearray(whole)
    for segment in elf.segments:
        if segment["type"] == 1:
            no_load[segment["at"]:segment["at"] + 4] = b"\0\0\0\0"
    cases.append(("no segment to load", bytes(no_load), r"no segment to load",
                  r"has only|cut short"))
    # Tables that the loader reads, each damaged where the right words are known.
    gnu = elf.sections[".gnu.hash"]
    _, _, bloom_size = struct.unpack_from("<III", whole, gnu["offset"])
    cases.append(("hash table: its Bloom filter zeroed",
                  put(whole, gnu["offset"] + 16, bytes(bloom_size * elf.word_size)),
                  r"names QOR_Function, but the lookup cannot find it: the file is damaged in "
                  r"its symbol hash table", r"checks held"))
    # The first version that it needs of the C library, whose versions the system's own tells.
    at = elf.sections[".gnu.version_r"]["offset"]
    strings = elf.sections[".dynstr"]["offset"]
    while True:
        file_name, aux, following = struct.unpack_from("<III", whole, at + 4)
        if whole[strings + file_name:].startswith(b"libc.so.6\0"):
            aux += at
            break
        at += following
    cases.append(("symbol versions: the first version of libc.so.6's hash changed",
                  put(whole, aux, struct.pack("<I", struct.unpack_from("<I", whole, aux)[0] ^ 1)),
                  r"names GLIBC_[0-9.]+, which this system's C library \(glibc [0-9.]+\) has",
                  r"older than"))
    cases.extend(version_names(elf, aux))
    strings = elf.sections[".dynstr"]
    libc = whole.index(b"\0libc.so.6\0", strings["offset"]) + 2
    cases.append(("dynamic strings: a byte of libc.so.6 made 0xff", put(whole, libc, b"\xff"),
                  r"the name of a library that it needs is no name that a file has",
                  r"not on this system"))
    # A name that the C library does not have in a version that it has.
    sleep = whole.index(b"\0clock_nanosleep\0", strings["offset"]) + 15
    cases.append(("dynamic strings: clock_nanosleep renamed clock_nanosleeq",
                  put(whole, sleep, b"q"), r"the file is damaged: it needs clock_nanosleeq of "
                  r"GLIBC_[0-9.]+ from libc\.so\.6, which this system's C library \(glibc "
                  r"[0-9.]+\) has, but not that symbol", r"older than"))
    cases.extend(last_symbol(elf))
    return cases


def last_symbol(elf):
    """The last symbol that the library needs of a version moved to the symbol table's last
    place, with the relocations that name either place, and renamed to one that the C library
    lacks: a reader that stops one short of the table's end misses it."""
    whole = elf.data
    table, versions = elf.sections[".dynsym"], elf.sections[".gnu.version"]
    strings = elf.sections[".dynstr"]
    size = 24 if elf.wide else 16
    count = table["size"] // size

    def needs_version(i):
        at = table["offset"] + i * size + (6 if elf.wide else 14)
        version = struct.unpack_from("<H", whole, versions["offset"] + i * 2)[0] & 0x7fff
        return struct.unpack_from("<H", whole, at)[0] == 0 and version >= 2

    moving, last = max(i for i in range(1, count) if needs_version(i)), count - 1
    name_at = strings["offset"] + struct.unpack_from("<I", whole, table["offset"] + moving * size)[0]
    end = whole.index(b"\0", name_at)
    name = whole[name_at:end].decode()
    if whole.count(b"\0" + name.encode() + b"\0") != 1 or name.endswith("q"):
        return []
    moved = bytearray(put(whole, end - 1, b"q"))

    def swap(first, second, length):
        moved[first:first + length], moved[second:second + length] = \
            moved[second:second + length], moved[first:first + length]

    swap(table["offset"] + moving * size, table["offset"] + last * size, size)
    swap(versions["offset"] + moving * 2, versions["offset"] + last * 2, 2)
    shift, word = (32, elf.word) if elf.wide else (8, elf.word)
    for section in elf.sections.values():
        if section["type"] not in (4, 9):  # SHT_RELA, SHT_REL
            continue
        entry = elf.word_size * (3 if section["type"] == 4 else 2)
        for at in range(section["offset"] + elf.word_size, section["offset"] + section["size"],
                        entry):
            info = struct.unpack_from(word, moved, at)[0]
            symbol = info >> shift
            if symbol in (moving, last):
                symbol = last if symbol == moving else moving
                struct.pack_into(word, moved, at, symbol << shift | info & ((1 << shift) - 1))
    return [("symbol table: %s moved last and renamed %sq" % (name, name[:-1]), bytes(moved),
             r"the file is damaged: it needs %sq of GLIBC_[0-9.]+ from libc\.so\.6, which this "
             r"system's C library \(glibc [0-9.]+\) has, but not that symbol"
             % re.escape(name[:-1]), r"older than")]


# Version names as the loader reports them missing, and whether they are a runtime's (a
# system may lack them) or no runtime's (the table that names them is damaged).
VERSION_NAMES = [
    ("GLIBC_2.99.1", r"C library \(glibc [0-9.]+\) does not have"),
    ("GLIBC_2.1.2.3", None), ("GLIBC_2.x", None),
    ("GLIBCXX_3.4.99", r"C\+\+ runtime \(libstdc\+\+\.so\.6\) does not have"),
    ("GLIBCXX_3.49", None),
    ("CXXABI_1.3.99", r"C\+\+ runtime \(libstdc\+\+\.so\.6\) does not have"),
    ("CXXABI_1.3x", None),
    ("GCC_99.1", r"GCC runtime \(libgcc_s\.so\.1\) does not have"),
    ("GCC_99.0.0", r"GCC runtime \(libgcc_s\.so\.1\) does not have"), ("GCC_4.2.0.1", None),
    ("GLIBC_2.9.", None),
    # Terminal controls in the name, which the words must show escaped.
    ("GLIBC_\x1b[2J\x01.17", None),
]


def shown(text):
    """Text as qor-call shows it: each control byte as \\xNN."""
    return re.sub(r"[\x00-\x08\x0b-\x1f\x7f]", lambda m: "\\x%02x" % ord(m[0]), text)


def version_names(elf, aux):
    """The needed version at `aux` renamed to each of VERSION_NAMES: its name is written over
    the longest name that .dynstr holds of the symbols it imports, which the check of versions
    reaches before any lookup of a symbol does."""
    whole = elf.data
    table, strings = elf.sections[".dynsym"], elf.sections[".dynstr"]
    size = 24 if elf.wide else 16
    longest = 0, 0
    for at in range(table["offset"] + size, table["offset"] + table["size"], size):
        name_at = struct.unpack_from("<I", whole, at)[0]
        shndx = struct.unpack_from("<H", whole, at + (6 if elf.wide else 14))[0]
        length = whole.index(b"\0", strings["offset"] + name_at) - strings["offset"] - name_at
        if shndx == 0 and length > longest[1]:
            longest = name_at, length
    cases = []
    for name, lacking in VERSION_NAMES:
        if len(name) > longest[1]:
            continue
        content = put(whole, strings["offset"] + longest[0], name.encode() + b"\0")
        content = put(content, aux + 8, struct.pack("<I", longest[0]))
        escaped = re.escape(shown(name))
        if lacking:
            cases.append(("symbol versions: the needed %s" % shown(name), content,
                          r"needs %s, which this system's %s: the system is older"
                          % (escaped, lacking), r"is damaged"))
        else:
            cases.append(("symbol versions: the needed %s" % shown(name), content,
                          r"the library's table of symbol versions names %s, which no runtime "
                          r"has" % escaped, r"older than"))
    return cases


def pe_messages(whole):
    pe = struct.unpack_from("<I", whole, 0x3c)[0]
    optional = pe + 24
    return [
        # A machine of a Windows of old whose width is not told here: no damage, another
        # processor's DLL.
        ("the machine field made MIPS's", put(whole, pe + 4, struct.pack("<H", 0x166)),
         r"a Windows DLL for processor 358", r"damaged|bit processor"),
        ("an optional header of no known format", put(whole, optional, b"\x0c\x01"),
         r"optional header is of no known format", r"has only|cut short"),
        ("an optional header too short to hold SizeOfHeaders",
         put(whole, pe + 20, struct.pack("<H", 8)),
         r"optional header is unusable: it is 8 bytes long", r"run to byte 0"),
    ]


def sparse_copy(whole, path):
    """The library's headers, pointing past 4 GiB, in a sparse file of 4 GiB and 512 bytes;
    false where the file system cannot hold such a file cheaply."""
    size = 2**32 + 512
    if whole[:4] == b"\177ELF":
        elf = Elf(whole)
        if elf.wide:
            content = put(whole, 40, struct.pack("<Q", 2**32 + 1024))
        else:
            content = put(whole, 32, struct.pack("<I", 0xffffff00))
        what = r"section headers run to byte \d+, but the file has only %d bytes" % size
    else:
        pe = struct.unpack_from("<I", whole, 0x3c)[0]
        optional = pe + 24
        wide = struct.unpack_from("<H", whole, optional)[0] == 0x20b
        certificate = optional + (112 if wide else 96) + 32
        content = put(whole, certificate, struct.pack("<II", 0xffffff00, 0x1000))
        what = r"signature runs to byte %d, but the file has only %d bytes" % (
            0xffffff00 + 0x1000, size)
    try:
        with open(path, "wb") as file:
            file.write(content)
            file.truncate(size)
        if os.stat(path).st_blocks * 512 > 64 * 1024 * 1024:
            os.unlink(path)
            return None
    except OSError:
        return None
    return what


def run(command, work_dir, argument, check, patience):
    arguments = ["--check", argument] if check else [argument, CALL]
    arguments[:0] = ["--patience", patience] if patience else []
    try:
        done = subprocess.run(command + arguments, capture_output=True, text=True,
                              errors="replace", timeout=LIMIT, check=False, cwd=work_dir)
    except subprocess.TimeoutExpired:
        return None, ""
    return done.returncode, done.stdout + done.stderr


def judge(command, patience, work_dir, what, argument, expect, never, checked):
    """One run: whether it held, and its line of the table."""
    mode = "--check" if checked else "call"
    status, said = run(command, work_dir, argument, checked, patience if LOOPS in what else "")
    # Only the program's own words may match, never the folder's name.
    said = said.replace(work_dir, "WORK_DIR")
    summary = said.strip().replace("\n", " | ")
    if status is None:
        return False, "%s, %s: no end within %d s" % (what, mode, LIMIT)
    ok = status in (0, 1)
    if isinstance(expect, tuple):
        expect = expect[1] if checked else expect[0]
    elif expect.startswith(CHECKED):
        expect = expect[len(CHECKED):] if checked else ""
    # The report wraps its long lines: a pattern may match the words with each break and
    # indentation made one space.
    texts = (said, re.sub(r"\r?\n +", " ", said))
    if ok and expect:
        ok = status == 1 and any(re.search(expect, text, re.S) for text in texts)
    if ok and never:
        ok = not any(re.search(never, text, re.S) for text in texts)
    # Whatever else fails, a changed copy is never taken for the release's own library.
    if ok and checked and argument.startswith("./copy-"):
        ok = any(re.search(r"release: +not the bytes of qor \S+ released library", text)
                 for text in texts)
    # Nothing of the file reaches the terminal raw: no control byte, and no byte of no UTF-8
    # (which the decoding made U+FFFD).
    if ok and (re.search(r"[\x00-\x08\x0b-\x1f\x7f]", said) or "\ufffd" in said):
        ok = False
        summary = "printed bytes raw: " + summary
    if ok and status == 0:
        # A changed byte may leave a file that still loads and answers; that is no failure.
        summary = "still loads and answers"
    return ok, "%s, %s (exit %s): %s" % (what, mode, status, summary[-600:])


def damaged_copies(whole, is_elf, patience, headers_only=False):
    """(what, content, expect, never) of every file made from the library: expect and never
    are patterns for what the program says, expect a pair of them when a call and the check
    say different words; an empty expect takes any end by exit 0 or 1."""
    generator = random.Random(20261224)
    cases = []
    for length in sorted({0, 1, 3, 4, 16, 52, 63, 64, 100, 1000, 3000,
                          len(whole) // 4, len(whole) // 2, len(whole) - 1}):
        # The build's library is no copy of the release, which is stripped: never taken for
        # the first bytes of it.
        cases.append(("cut to %d bytes" % length, whole[:length],
                      r"cut short|the file is empty|damaged|has only \d+ bytes",
                      r"first \d+ of the \d+ bytes of qor"))
    if headers_only:
        return cases + (elf_messages(whole) if is_elf else pe_messages(whole))
    for i in range(12):
        changed = bytearray(whole)
        for _ in range(1 + i % 4):
            at = generator.randrange(0, min(len(whole), 512))
            changed[at] = generator.randrange(256)
        cases.append(("headers changed, %d" % i, bytes(changed), "", ""))
    for i in range(8):
        size = generator.randrange(1, 8192)
        noise = bytes(generator.randrange(256) for _ in range(size))
        cases.append(("random, %d bytes" % size, noise, "", ""))
        cases.append(("its first 64 bytes, then random", whole[:64] + noise, "", ""))
    # Code of the library that crashes or hangs, found in a child: never in the program.
    for what, content in (elf_places(whole) if is_elf else pe_places(whole)):
        if what.startswith("symbol versions"):
            # Not the system's fault, though the loader's message reads as if it were.
            cases.append((what, content, r"table of symbol versions names ", r"older than"))
        elif "ordinal" in what or what.startswith("export names"):
            cases.append((what, content, r"names QOR_Function, but the lookup cannot find it: the "
                          r"file is damaged in its table of exports", r"checks held"))
        elif what.startswith("import directory: the first function") and "DEL" in what:
            cases.append((what, content, r"it imports \\x7f\w+ from KERNEL32\.dll", r"checks held"))
        elif what.startswith("import directory: the first function"):
            cases.append((what, content, r"it imports Q\w+ from KERNEL32\.dll, which this Windows "
                          r"does not have", r"checks held"))
        elif what.startswith("import directory"):
            cases.append((what, content, r"the name of a DLL that it imports is no name that a "
                          r"file has", r"checks held"))
        elif what.startswith("entry point"):
            cases.append((what, content, r"crashed in its load, in its entry point", r"checks held"))
        elif "sched_yield" in what:
            cases.append((what, content, (r"%s answered Result=100 after only [0-9.]+ ms: the "
                                          r"library did not wait" % CALL,
                                          r"FAILED +\"wait=250\" -> Result=250 after only"), ""))
        elif what.startswith(("PLT", "relocations: clock")):
            hang = HANG % (re.escape(patience) if patience else "[0-9]+")
            if os.environ.get("QOR_SANITIZED"):
                hang += "|" + CRASH
            cases.append((what, content, hang if LOOPS in what else CRASH, r"checks held"))
        elif what.startswith(".eh_frame") and os.environ.get("QOR_SANITIZED"):
            # A sanitizer's runtime cancels and unwinds threads its own way, or not at all.
            cases.append((what, content, "", ""))
        else:
            # A call of wait=1 may not reach the place; the check does.
            cases.append((what, content, CHECKED + r"FAILED", r"checks held"))
    cases.extend(elf_messages(whole) if is_elf else pe_messages(whole))
    return cases


def main():
    args = arguments(__doc__, ("--headers-only", {"action": "store_true"}),
                     ("--patience", {"default": ""}),
                     ("work_dir", {}), ("library", {}),
                     ("command", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    work_dir, command = os.path.abspath(args.work_dir), args.command
    if args.headers_only and not os.path.exists(args.library):
        skip("needs %s, of another preset's build, which this run did not make" % args.library)
    os.makedirs(work_dir, exist_ok=True)
    with open(args.library, "rb") as source:
        whole = source.read()
    is_elf = whole[:4] == b"\177ELF"
    suffix = ".so" if is_elf else ".dll"
    cases = damaged_copies(whole, is_elf, args.patience, args.headers_only)

    runs = []
    for number, (what, content, expect, never) in enumerate(cases):
        # A name that no verdict's words could match.
        name = "copy-%02d%s" % (number, suffix)
        with open(os.path.join(work_dir, name), "wb") as file:
            file.write(content)
        for checked in (False, True):
            runs.append((what, "./" + name, expect, never, checked))
    # A FIFO blocks whoever opens it for reading until a writer comes, and none does.
    fifo = os.path.join(work_dir, "some.fifo")
    if hasattr(os, "mkfifo") and not args.headers_only:
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        for checked in (False, True):
            runs.append(("a FIFO as ./some.fifo", "./some.fifo", r"FIFO|pipe", "", checked))
            runs.append(("a FIFO as some.fifo", "some.fifo", r"cannot load|FAILED", "", checked))
    # A socket, bound by a name relative to its folder, which may be longer than a socket's
    # address holds.
    if hasattr(socket, "AF_UNIX") and not args.headers_only:
        listening = socket.socket(socket.AF_UNIX)
        here = os.getcwd()
        os.chdir(work_dir)
        try:
            if os.path.exists("some.socket"):
                os.unlink("some.socket")
            listening.bind("some.socket")
        finally:
            os.chdir(here)
        for checked in (False, True):
            runs.append(("a socket", "./some.socket", r"it is a socket", "", checked))
    # A file that the system makes up as it is read, whose size reads as 0.
    # Not one of /proc/self, some of which qemu-user makes up itself.
    if is_elf and os.path.exists("/proc/version") and not args.headers_only:
        for checked in (False, True):
            runs.append(("/proc/version", "/proc/version", r"its size reads as 0, yet it has "
                         r"bytes", "", checked))
    sparse = "sparse%s" % suffix
    expect = sparse_copy(whole, os.path.join(work_dir, sparse))
    if expect:
        for checked in (False, True):
            runs.append(("a sparse file of 4 GiB and 512 bytes", "./" + sparse, expect, "",
                         checked))
    else:
        print("skip: a sparse file of over 4 GiB (this file system cannot hold one cheaply)")

    # A few at once: most end in milliseconds, a hang takes its limit.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        verdicts = list(pool.map(lambda r: judge(command, args.patience, work_dir, *r), runs))
    for ok, line in verdicts:
        check(ok, line)
    if os.path.exists(os.path.join(work_dir, sparse)):
        os.unlink(os.path.join(work_dir, sparse))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
