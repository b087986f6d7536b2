# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""cmake/wine-run, the Windows builds' emulator, with a Wine of its own that only makes
prefixes: two new prefixes share one copy of each of Wine's files through the store
(cmake/wine_files.py) and keep their own registry; without a store each keeps its copies; a
prefix that another Wine made is made anew rather than updated in place; and the store lets
go of what no prefix holds any more.

    check_wine_run.py SOURCE_DIR WORK_DIR
"""

import os
import shutil
import sys

from qortest import arguments, check, finish, must_run

# A Wine that makes a prefix as wineboot --init does: a registry of its own, and copies of
# its DLLs; wine-run's other calls of it and of its server do nothing.
FAKE_WINE = """#!/bin/sh
if [ "$1" = wineboot ] && [ "${2:-}" = --init ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/system32"
  echo "registry of $WINEPREFIX" >"$WINEPREFIX/system.reg"
  echo "Wine's own kernel32" >"$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
  echo "[fonts]" >"$WINEPREFIX/drive_c/windows/win.ini"
fi
"""
FAKE_SERVER = "#!/bin/sh\nexit 0\n"


def write(path, text):
    with open(path + ".new", "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(path + ".new", 0o755)
    # Replaced, as a package manager replaces a file: a new one under the old name.
    os.replace(path + ".new", path)


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    wine, server = os.path.join(work, "wine"), os.path.join(work, "wineserver")
    write(wine, FAKE_WINE)
    write(server, FAKE_SERVER)
    store = os.path.join(work, "store")

    def init(prefix, shared=True):
        environment = dict(os.environ, QOR_WINE_FILES=store if shared else "")
        must_run([os.path.join(args.source_dir, "cmake", "wine-run"), wine, server,
                  os.path.join(work, prefix), "--init"], env=environment)
        return os.path.join(work, prefix, "drive_c", "windows")

    first, second = init("first"), init("second")
    dll = os.path.join("system32", "kernel32.dll")
    check(os.path.samefile(os.path.join(first, dll), os.path.join(second, dll)) and
          len(os.listdir(store)) == 1,
          "two new prefixes share one copy of Wine's files, which the store keeps",
          ", ".join(os.listdir(store)))
    check(not os.path.samefile(os.path.join(first, "win.ini"), os.path.join(second, "win.ini"))
          and os.stat(os.path.join(first, "..", "..", "system.reg")).st_nlink == 1,
          "and each keeps its own registry and win.ini, which programs write in place")
    alone = init("alone", shared=False)
    check(os.stat(os.path.join(alone, dll)).st_nlink == 1, "without a store, the copies stay")

    marker = os.path.join(first, "made-by-the-old-wine")
    with open(marker, "w", encoding="utf-8"):
        pass
    init("first")
    check(os.path.exists(marker), "the same Wine keeps its prefix")
    write(wine, FAKE_WINE)
    init("first")
    check(not os.path.exists(marker) and os.path.exists(os.path.join(first, dll)),
          "a prefix that another Wine made is made anew, not updated in place")

    for prefix in ("first", "second"):
        shutil.rmtree(os.path.join(work, prefix))
    write(os.path.join(work, "store", "f" * 64), "bytes of a Wine gone")
    init("third")
    check(len(os.listdir(store)) == 1 and "f" * 64 not in os.listdir(store),
          "the store lets go of what no prefix holds", ", ".join(os.listdir(store)))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
