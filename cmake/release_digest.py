# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Writes what qor-call knows of the library as its release archive holds it, to tell that
very file from any other and to say where a copy differs from it: a copy of the build's
library, stripped as the install strips it.

- Its digest. A DLL's leaves out what signing changes (its checksum, the entry of its
  certificate table and the table itself, as Authenticode's does), and counts the zeros that
  pad it to a multiple of eight, as signing pads it; so the signed and the unsigned DLL have one
  digest, the Authenticode digest that a signature holds. qor-call computes the same digest of
  the file that it checks. Beside it goes the length of what the digest counts, the released
  file's own length (a signed DLL's signature lies beyond it): zeros that a cut copy lost
  would otherwise come back as padding; and a DLL's checksum as released.
- Its map: each part of the file (the headers and their tables, each section, each data
  directory of a DLL, and the bytes between them), with its range, the digest of its bytes
  (a DLL's checksum and certificate entry taken as zeros, as the digest leaves them out), and
  whether a loader reads it, so that qor-call names each part in which a copy differs.

qor-call reads it as release_digest.h; the suite holds the two forms of each rule to each
other on the same files.

Usage: release_digest.py STRIP LIBRARY HEADER
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

# The words for each section that a build of qor has, as the reports name a part.
SECTION_WORDS = {
    ".note.gnu.build-id": "its build ID", ".note.gnu.property": "its property note",
    ".note.ABI-tag": "its ABI note", ".gnu.hash": "its symbol hash table",
    ".hash": "its symbol hash table", ".dynsym": "its dynamic symbol table",
    ".dynstr": "its dynamic symbol names", ".gnu.version": "its symbols' versions",
    ".gnu.version_r": "its table of needed versions", ".gnu.version_d": "its table of versions",
    ".rela.dyn": "its relocations", ".rel.dyn": "its relocations",
    ".rela.plt": "its PLT's relocations", ".rel.plt": "its PLT's relocations",
    ".init": "its start-up code", ".plt": "its PLT", ".plt.got": "its PLT",
    ".plt.sec": "its PLT", ".text": "its code", ".fini": "its closing code",
    ".rodata": "its read-only data", ".eh_frame_hdr": "its unwind tables' index",
    ".eh_frame": "its unwind tables", ".ARM.exidx": "its unwind tables' index",
    ".ARM.extab": "its unwind tables", ".init_array": "its constructors",
    ".fini_array": "its destructors", ".data.rel.ro": "its relocated read-only data",
    ".dynamic": "its dynamic section", ".got": "its global offset table",
    ".got.plt": "its PLT's global offset table", ".data": "its data",
    ".tm_clone_table": "its transactional clone table", ".comment": "its comment",
    ".ARM.attributes": "its ARM attributes", ".gnu_debuglink": "its debug link",
    ".shstrtab": "its section names", ".symtab": "its symbol table", ".strtab": "its symbol names",
    ".rdata": "its read-only data", ".pdata": "its exception table", ".xdata": "its unwind data",
    ".idata": "its import table", ".edata": "its export table", ".CRT": "its C runtime's table",
    ".tls": "its thread-local data", ".reloc": "its relocations", ".rsrc": "its resources",
    ".buildid": "its build ID",
}
DIRECTORY_WORDS = {0: "its export directory", 1: "its import directory",
                   2: "its resource directory", 3: "its exception directory",
                   5: "its relocation directory", 6: "its debug directory",
                   9: "its thread-local storage directory", 10: "its load configuration",
                   12: "its import address table", 13: "its delayed import directory"}


def pe_places(data):
    """Where a DLL's checksum and certificate entry lie, and its certificate table's offset
    and length as the entry gives them."""
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    optional = pe + 24
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20b
    checksum = optional + 64
    certificates = optional + (112 if wide else 96) + 32
    table, length = struct.unpack_from("<II", data, certificates)
    return checksum, certificates, table, length


def is_pe(data):
    return data[:2] == b"MZ" and len(data) >= 64


def counted(data):
    """The bytes that the digest counts, as one text: a DLL's without its checksum, its
    certificate entry and the certificate table from its offset on."""
    if not is_pe(data):
        return data
    checksum, certificates, table, _ = pe_places(data)
    end = table if 0 < table <= len(data) else len(data)
    return data[:checksum] + data[checksum + 4:certificates] + data[certificates + 8:end]


def digest(data):
    """The digest, and the length of the bytes it counts."""
    if not is_pe(data):
        return hashlib.sha256(data).hexdigest(), len(data)
    _, _, table, _ = pe_places(data)
    end = table if 0 < table <= len(data) else len(data)
    padding = (8 - end % 8) % 8
    return hashlib.sha256(counted(data) + bytes(padding)).hexdigest(), end + padding


def pe_checksum(data):
    """The checksum that a PE's header should hold: the file's 16-bit words summed with their
    carries, the checksum field's own taken as 0, and the file's length added."""
    checksum, _, _, _ = pe_places(data)
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for at in range(0, len(padded), 2):
        if checksum <= at < checksum + 4:
            continue
        total += padded[at] | padded[at + 1] << 8
        total = (total & 0xffff) + (total >> 16)
    total = (total & 0xffff) + (total >> 16)
    return (total + len(data)) & 0xffffffff


def part_digest(data, start, end):
    """The digest of a part's bytes, in 16 hex digits; a DLL's checksum and certificate entry
    read as zeros, as the whole digest leaves them out."""
    piece = bytearray(data[start:end])
    if is_pe(data):
        checksum, certificates, _, _ = pe_places(data)
        for place, length in ((checksum, 4), (certificates, 8)):
            for at in range(max(place, start), min(place + length, end)):
                piece[at - start] = 0
    return hashlib.sha256(bytes(piece)).hexdigest()[:16]


def with_gaps(parts, size, read_by_loader):
    """The parts, and a part for each run of bytes below `size` that no part holds."""
    covered = sorted((start, end) for _, _, start, end, _ in parts if end > start)
    gaps, at = [], 0
    for start, end in covered + [(size, size)]:
        if start > at:
            gaps.append(("the bytes between its parts", "", at, start, read_by_loader(at, start)))
        at = max(at, end)
    return parts + gaps


def elf_parts(data):
    """(words, name, start, end, whether a loader reads it) of each part of an ELF library."""
    wide = data[4] == 2
    word = "<Q" if wide else "<I"
    phoff, shoff = struct.unpack_from(word, data, 32 if wide else 28)[0], \
        struct.unpack_from(word, data, 40 if wide else 32)[0]
    ehsize, phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(
        "<HHHHHH", data, 52 if wide else 40)
    segments = []
    for i in range(phnum):
        at = phoff + i * phentsize
        kind = struct.unpack_from("<I", data, at)[0]
        offset = struct.unpack_from(word, data, at + (8 if wide else 4))[0]
        filesz = struct.unpack_from(word, data, at + (32 if wide else 16))[0]
        if kind == 1:  # PT_LOAD
            segments.append((offset, offset + filesz))

    def mapped(start, end):
        return any(low <= start and end <= high for low, high in segments)

    parts = [("its ELF header", "", 0, ehsize, True),
             ("its program headers", "", phoff, phoff + phnum * phentsize, True),
             ("its section headers", "", shoff, shoff + shnum * shentsize, False)]
    headers = [struct.unpack_from("<II" + word[1] * 4, data, shoff + i * shentsize)
               for i in range(shnum)]
    names = headers[shstrndx][4] if shstrndx < shnum else 0
    for name, kind, flags, _, offset, size in headers[1:]:
        if kind == 8 or size == 0:  # SHT_NOBITS
            continue
        section = data[names + name:data.index(b"\0", names + name)].decode("ascii")
        words = SECTION_WORDS.get(section, "its section")
        parts.append((words, section, offset, offset + size, bool(flags & 2)))  # SHF_ALLOC
    return with_gaps(parts, len(data), mapped)


def pe_parts(data):
    """(words, name, start, end, whether a loader reads it) of each part of a DLL."""
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    optional = pe + 24
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20b
    count = struct.unpack_from("<H", data, pe + 6)[0]
    table = optional + optional_size
    headers = struct.unpack_from("<I", data, optional + 60)[0]
    _, _, certificates_at, _ = pe_places(data)
    parts = [("its DOS header", "", 0, 64, True), ("its DOS stub", "", 64, pe, False),
             ("its PE header", "", pe, optional, True),
             ("its optional header", "", optional, table, True),
             ("its section table", "", table, table + 40 * count, True)]
    sections = []
    for i in range(count):
        raw_name, virtual_size, rva, raw_size, raw = struct.unpack_from(
            "<8sIIII", data, table + i * 40)
        name = raw_name.rstrip(b"\0").decode("ascii")
        sections.append((rva, max(virtual_size, raw_size), raw, raw_size))
        if raw_size:
            parts.append((SECTION_WORDS.get(name, "its section"), name, raw, raw + raw_size,
                          True))

    def offset_of(rva):
        for start, size, raw, raw_size in sections:
            if start <= rva < start + min(size, raw_size):
                return rva - start + raw
        return None

    directories = optional + (112 if wide else 96)
    for index, words in sorted(DIRECTORY_WORDS.items()):
        rva, size = struct.unpack_from("<II", data, directories + 8 * index)
        at = offset_of(rva) if rva and size else None
        if at is not None:
            parts.append((words, "", at, at + size, True))
    # The certificate table, where the release has one, is the signature's, which the
    # digest leaves out; the rest below the file's end is the headers' padding or the bytes
    # after the sections, which no loader maps.
    size = certificates_at if 0 < certificates_at <= len(data) else len(data)
    return with_gaps(parts, size, lambda start, end: end <= headers)


def parts(data):
    return pe_parts(data) if is_pe(data) else elf_parts(data)


def as_archived(data):
    """The stripped library as its archive holds it: a DLL padded with zeros to a multiple of
    eight bytes, as signing pads it, its checksum counting the zeros (sign-windows.cmake)."""
    if not is_pe(data):
        return data
    padding = (8 - len(data) % 8) % 8
    checksum, _, _, _ = pe_places(data)
    field = struct.unpack_from("<I", data, checksum)[0]
    return (data[:checksum] + struct.pack("<I", (field + padding) & 0xffffffff) +
            data[checksum + 4:] + bytes(padding))


def header(data):
    """release_digest.h for the released library `data`."""
    whole, length = digest(data)
    text = '#define QOR_RELEASE_DIGEST "%s"\n#define QOR_RELEASE_SIZE %dULL\n' % (whole, length)
    text += "#define QOR_RELEASE_CHECKSUM %dULL\n" % (
        struct.unpack_from("<I", data, pe_places(data)[0])[0] if is_pe(data) else 0)
    # A line a part: its words, its section's name, its first byte and the one past its
    # last, its digest, and 1 where a loader reads it.
    lines = ["%s\\t%s\\t%d\\t%d\\t%s\\t%d\\n" % (words, name, start, end,
                                               part_digest(data, start, end), loaded)
             for words, name, start, end, loaded in sorted(parts(data),
                                                          key=lambda part: part[2:4])]
    text += "#define QOR_RELEASE_PARTS \\\n" + "".join(
        '  "%s" \\\n' % line for line in lines) + '  ""\n'
    return text


def main():
    strip, library, out = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(library))
        shutil.copyfile(library, copy)
        subprocess.run([strip, copy], check=True)
        with open(copy, "rb") as file:
            data = file.read()
    with open(out, "w", encoding="utf-8") as file:
        file.write(header(as_archived(data)))


if __name__ == "__main__":
    main()
