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


def main():
    strip, library, header = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(library))
        shutil.copyfile(library, copy)
        subprocess.run([strip, copy], check=True)
        with open(copy, "rb") as file:
            text = '#define QOR_RELEASE_DIGEST "%s"\n#define QOR_RELEASE_SIZE %dULL\n' % digest(
                file.read())
    with open(header, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main()
