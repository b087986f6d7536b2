# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Writes the digest of the library as its release archive holds it, for qor-call to tell
that very file from any other: a copy of the build's library, stripped as the install strips
it. A DLL's digest leaves out what signing changes (its checksum, the entry of its
certificate table and the table itself, as Authenticode's does), and counts the zeros that
pad it to a multiple of eight, as the archive's DLL is padded; so the signed and the unsigned
DLL have one digest. qor-call computes the same digest of the file that it checks. Beside it
goes the length of what the digest counts, the released file's own length (a signed DLL's
signature lies beyond it): zeros that a cut copy lost would otherwise come back as padding.
And what the released library imports, so that qor-call can tell an import that the system
lacks from one that a damaged file names: for a DLL, each DLL and function; for an ELF
library, each library that it needs, and each symbol version that it needs of one.

Usage: release_digest.py STRIP LIBRARY HEADER
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def digest(data):
    """The digest, and the length of the bytes it counts."""
    if data[:2] != b"MZ" or len(data) < 64:
        return hashlib.sha256(data).hexdigest(), len(data)
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    optional = pe + 24
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20b
    checksum = optional + 64
    certificates = optional + (112 if wide else 96) + 32
    table = struct.unpack_from("<I", data, certificates)[0]
    end = table if 0 < table <= len(data) else len(data)
    hashed = data[:checksum] + data[checksum + 4:certificates] + data[certificates + 8:end]
    padding = (8 - end % 8) % 8
    return hashlib.sha256(hashed + bytes(padding)).hexdigest(), end + padding


def pe_imports(data):
    """(DLL, function, "") for each function imported by name, (DLL, "#N", "") for each by
    ordinal N, and (DLL, "", "") for each DLL."""
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    optional = pe + 24
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20b
    directory = optional + (112 if wide else 96) + 8
    import_rva = struct.unpack_from("<I", data, directory)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    table = optional + struct.unpack_from("<H", data, pe + 20)[0]
    sections = [struct.unpack_from("<IIII", data, table + i * 40 + 8) for i in range(count)]

    def at(rva):
        for size, address, raw_size, raw in sections:
            if address <= rva < address + max(size, raw_size):
                return rva - address + raw
        raise ValueError("no section holds RVA %#x" % rva)

    def text(offset):
        return data[offset:data.index(b"\0", offset)].decode("ascii")

    found = []
    entry = at(import_rva)
    while struct.unpack_from("<5I", data, entry) != (0,) * 5:
        lookup, _, _, name, thunks = struct.unpack_from("<5I", data, entry)
        dll = text(at(name))
        found.append((dll, "", ""))
        thunk = at(lookup or thunks)
        size, ordinal = (8, 1 << 63) if wide else (4, 1 << 31)
        while True:
            value = struct.unpack_from("<Q" if wide else "<I", data, thunk)[0]
            if value == 0:
                break
            if value & ordinal:
                found.append((dll, "#%d" % (value & 0xffff), ""))
            else:
                found.append((dll, text(at(value & 0x7fffffff) + 2), ""))
            thunk += size
        entry += 20
    return found


def elf_imports(data):
    """(library, "", "") for each library needed, and (library, symbol, version) for each
    undefined symbol that needs a version of one."""
    wide = data[4] == 2
    letter, address = ("Q", 8) if wide else ("I", 4)
    word, words = "<" + letter, "<" + letter * 2
    shoff = struct.unpack_from(word, data, 40 if wide else 32)[0]
    entry_size, count = struct.unpack_from("<HH", data, 58 if wide else 46)
    sections = []
    for i in range(count):
        at = shoff + i * entry_size
        kind = struct.unpack_from("<I", data, at + 4)[0]
        offset, size = struct.unpack_from(words, data, at + (24 if wide else 16))
        link = struct.unpack_from("<I", data, at + (40 if wide else 24))[0]
        sections.append((kind, offset, size, link))
    by_kind = {kind: (offset, size, link) for kind, offset, size, link in sections}

    def text(table, offset):
        start = sections[table][1] + offset
        return data[start:data.index(b"\0", start)].decode("ascii")

    found = []
    dyn_offset, dyn_size, dyn_link = by_kind[6]  # SHT_DYNAMIC
    pair = address * 2
    for at in range(dyn_offset, dyn_offset + dyn_size, pair):
        tag, value = struct.unpack_from(words, data, at)
        if tag == 1:  # DT_NEEDED
            found.append((text(dyn_link, value), "", ""))
    versions = {}
    if 0x6ffffffe in by_kind:  # SHT_GNU_verneed
        offset, _, link = by_kind[0x6ffffffe]
        while True:
            _, aux_count, name, aux, following = struct.unpack_from("<HHIII", data, offset)
            library = text(link, name)
            at = offset + aux
            for _ in range(aux_count):
                _, _, other, version, aux_next = struct.unpack_from("<IHHII", data, at)
                versions[other] = (library, text(link, version))
                at += aux_next
            if following == 0:
                break
            offset += following
    symbols, symbols_size, symbols_link = by_kind[11]  # SHT_DYNSYM
    symbol_size = 24 if wide else 16
    version_table = by_kind.get(0x6fffffff)  # SHT_GNU_versym
    for index in range(1, symbols_size // symbol_size):
        at = symbols + index * symbol_size
        name = struct.unpack_from("<I", data, at)[0]
        section = struct.unpack_from("<H", data, at + (6 if wide else 14))[0]
        if section != 0 or version_table is None:
            continue  # defined here, or no versions to need
        version = struct.unpack_from("<H", data, version_table[0] + index * 2)[0] & 0x7fff
        if version in versions:
            library, name_of_version = versions[version]
            found.append((library, text(symbols_link, name), name_of_version))
    return found


def imports(data):
    """The C string of the library's imports, a line each, their parts apart by tabs."""
    found = pe_imports(data) if data[:2] == b"MZ" else elf_imports(data)
    return "".join("%s\\t%s\\t%s\\n" % entry for entry in sorted(set(found)))


def main():
    strip, library, header = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(library))
        shutil.copyfile(library, copy)
        subprocess.run([strip, copy], check=True)
        with open(copy, "rb") as file:
            data = file.read()
    text = '#define QOR_RELEASE_DIGEST "%s"\n#define QOR_RELEASE_SIZE %dULL\n' % digest(data)
    text += '#define QOR_RELEASE_IMPORTS "%s"\n' % imports(data)
    with open(header, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main()
