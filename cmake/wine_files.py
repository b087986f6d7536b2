# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Links the files that Wine copies into a new prefix to one copy of each in a store that the
prefixes of other builds share: Wine's own DLLs, programs, drivers and code pages, more than
a gigabyte for a 64-bit prefix, the 32-bit half of which a 32-bit prefix holds again. Nothing
writes them once the prefix is made (wine-run makes a prefix anew for another Wine, rather
than let Wine update one in place). What no prefix holds any more leaves the store. On a file
system that takes no link there, the copies stay.

Usage: wine_files.py PREFIX STORE
"""
import hashlib
import os
import re
import sys

# Wine's own files of a prefix, by their names' endings: the rest (the registry, win.ini) is
# the prefix's own, and programs write it in place.
WINE_OWN = re.compile(r"\.(acm|ax|com|cpl|dll|drv|exe|nls|ocx|sys|tlb|vxd)$", re.I)


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def link_all(prefix, store):
    """Each of Wine's files of the prefix linked to the store's copy of its bytes; False where
    the file system takes no link."""
    for folder, _, files in os.walk(os.path.join(prefix, "drive_c", "windows")):
        for name in files:
            path = os.path.join(folder, name)
            if not WINE_OWN.search(name) or os.path.islink(path):
                continue
            kept = os.path.join(store, digest(path))
            while True:
                try:
                    # The first file of these bytes is the store's copy.
                    os.link(path, kept)
                    break
                except FileExistsError:
                    pass
                except OSError:
                    return False
                try:
                    if not os.path.samefile(path, kept):
                        linked = path + ".qor-link"
                        os.link(kept, linked)
                        os.replace(linked, path)
                    break
                except FileNotFoundError:
                    # Another prefix's run let the store's copy go meanwhile.
                    continue
    return True


def main(argv):
    if len(argv) != 2 or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv[:1] in (["-h"], ["--help"]) else 2
    prefix, store = argv
    os.makedirs(store, exist_ok=True)
    link_all(prefix, store)
    for name in os.listdir(store):
        path = os.path.join(store, name)
        try:
            if os.stat(path).st_nlink == 1:
                os.remove(path)
        except FileNotFoundError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
