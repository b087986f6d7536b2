# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""qor-call in a folder whose name no ANSI code page holds whole: Latin, Greek and CJK letters
and one beyond the Basic Multilingual Plane, together, as a Windows user's name puts them into
every Desktop and Downloads path. The release archive is unpacked there, and:

- bin/qor-call --check, right after unpacking, checks the archive's own library, and the
  report, written to a file, is UTF-8 and names the folder as it is;
- a library given by its full path in that folder loads and answers, also by its long-path
  form (\\\\?\\), whose backslashes must reach the child process unchanged;
- a damaged library there is explained with its path, as it is; on Windows it goes through
  the child process that first loads an unchecked file (its entry point is made to crash).

Under Wine, each case runs once for each ANSI code page pinned through the locale, so that
a name that goes through it loses characters on any machine: 1252 (C.UTF-8, which every
system has) and 932 (ja_JP.UTF-8, made here with localedef where Debian's locales can).

Usage: any_folder.py WORK_DIR ARCHIVE [EMULATOR...]
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile

from qortest import REST, arguments, finish
import qortest

FOLDER = "Jörg Ελλάδα 日本 𝔸"


def check(ok, what, output=""):
    qortest.check(ok, what, output, quiet=True)


def unpack(archive, folder):
    os.makedirs(folder)
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as source:
            source.extractall(folder)
    else:
        with tarfile.open(archive) as source:
            source.extractall(folder)
    return os.path.join(folder, os.listdir(folder)[0])


def crash_on_load(dll, damaged):
    """A copy of the DLL whose entry point is an undefined instruction: its headers are whole,
    so only the loader, in the child process, meets what is wrong."""
    with open(dll, "rb") as file:
        data = bytearray(file.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], \
        struct.unpack_from("<H", data, pe + 20)[0]
    entry = struct.unpack_from("<I", data, pe + 24 + 16)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
        if address <= entry < address + max(size, raw_size):
            at = raw + entry - address
            data[at:at + 2] = b"\x0f\x0b"  # ud2
            break
    with open(damaged, "wb") as file:
        file.write(data)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def locales(work_dir):
    """(code page, environment) for each ANSI code page that can be pinned here."""
    pinned = [("1252", {"LC_ALL": "C.UTF-8"})]
    made = os.path.join(work_dir, "locales")
    if shutil.which("localedef") and os.path.exists("/usr/share/i18n/locales/ja_JP"):
        os.makedirs(made, exist_ok=True)
        done = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                               os.path.join(made, "ja_JP.UTF-8")], capture_output=True)
        if done.returncode == 0:
            pinned.append(("932", {"LC_ALL": "ja_JP.UTF-8", "LOCPATH": made}))
    if len(pinned) == 1:
        print("note: code page 932 not pinned: no ja_JP locale can be made here (Debian's "
              "locales)")
    return pinned


def run(command, environment, cwd, stdout=subprocess.PIPE):
    done = subprocess.run(command, env=dict(os.environ, **environment), cwd=cwd, stdout=stdout,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=150)
    said = (done.stdout or b"").decode("utf-8", "replace") + done.stderr.decode("utf-8",
                                                                                "replace")
    return done.returncode, said, done.stderr


def check_report(program, bin_dir, environment, work_dir, name, where):
    """--check right after unpacking, its report written to a file."""
    report = os.path.join(work_dir, "report-%s.txt" % name)
    with open(report, "wb") as file:
        status, said, _ = run(program + ["--check"], environment, bin_dir, file)
    with open(report, "rb") as file:
        text = file.read()
    try:
        decoded = text.decode("utf-8")
    except UnicodeDecodeError as error:
        decoded = "not UTF-8: %s" % error
    check(status == 0 and re.search(r"All [0-9]+ checks held", decoded) is not None,
          "--check right after unpacking passes%s" % where, decoded + said)
    check(FOLDER in decoded, "the report, written to a file, is UTF-8 and names the folder"
          "%s" % where, decoded)


def check_calls(program, given, environment, work_dir, where, windows):
    status, said, _ = run(program + [given, "wait=7"], environment, work_dir)
    check(status == 0 and "Result=7" in said, "a library given by its path loads%s" % where,
          said)
    if windows:
        # Its backslashes reach the child that loads it first as they are: doubled, the
        # prefix of a long path (or of a share, \\server\share) means another path.
        status, said, _ = run(program + ["\\\\?\\" + given, "wait=8"], environment, work_dir)
        check(status == 0 and "Result=8" in said,
              "a library given by its long-path form (\\\\?\\Z:\\...) loads%s" % where, said)


def check_damaged(program, library, top, environment, work_dir, where, windows):
    damaged = os.path.join(os.path.dirname(top), "damaged qor.dll" if windows
                           else "damaged libqor.so")
    if windows:
        crash_on_load(library, damaged)
        expect = "crashed in its load"
    else:
        with open(library, "rb") as source, open(damaged, "wb") as file:
            file.write(source.read()[:3000])
        expect = "cut short"
    status, said, errors = run(program + [windows_path(damaged) if windows else damaged,
                                          "wait=1"], environment, work_dir)
    check(status == 1 and expect in said and FOLDER in errors.decode("utf-8", "replace"),
          "a damaged library is explained, with its path as it is%s" % where, said)


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}),
                     ("emulator", {"nargs": REST, "metavar": "EMULATOR"}))
    work_dir, archive, emulator = args.work_dir, args.archive, args.emulator
    windows = archive.endswith(".zip")
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    for code_page, environment in locales(work_dir) if windows else [("", {})]:
        where = " (ANSI code page %s)" % code_page if windows else ""
        top = unpack(archive, os.path.join(work_dir, code_page or "linux", FOLDER))
        bin_dir = os.path.join(top, "bin")
        program = emulator + ([os.path.join(bin_dir, "qor-call.exe")] if windows
                              else ["sh", os.path.join(bin_dir, "qor-call")])
        library = os.path.join(bin_dir, "qor.dll") if windows else \
            os.path.join(top, "lib", "libqor.so.1")
        given = windows_path(library) if windows else library
        check_report(program, bin_dir, environment, work_dir, code_page or "linux", where)
        check_calls(program, given, environment, work_dir, where, windows)
        check_damaged(program, library, top, environment, work_dir, where, windows)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
