# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Python wheel of a release archive twice, and checks it: the same bytes both
times; tags that fit its library (processor, width and float ABI from the ELF or PE header,
and for manylinux no glibc version above 2.17), both manylinux tags; a long description with
no link that only the tree resolves; the archive's bill under .dist-info/sboms/; twine check;
and pip, which installs it
with --target and --platform into a folder of the test's, where the package and its library
land. With --venv (this machine's own target), pip installs it into a fresh virtual
environment, where qor.load() with no argument loads the bundled library and calls it; and
the README's line installs it, downloaded, and the hosts guide's Python calls it.

Usage: check_wheel.py WORK_DIR ARCHIVE SOURCE_DIR READELF [--venv]
Exits 77 (skipped) when twine is missing.
"""
import filecmp
import io
import os
import re
import shutil
import struct
import sys
import tarfile
import zipfile

import guides
from qortest import arguments, check, finish, must_run, require, run, skip


def fits(tag, library, readelf, scratch):
    """Whether the library is what the tag says, in words."""
    if tag.startswith("win"):
        pe = struct.unpack_from("<I", library, 0x3c)[0]
        machine = struct.unpack_from("<H", library, pe + 4)[0]
        wanted = {"win_amd64": 0x8664, "win32": 0x14c}[tag]
        return machine == wanted, "PE machine 0x%x" % machine
    wide, machine = library[4] == 2, struct.unpack_from("<H", library, 18)[0]
    flags = struct.unpack_from("<I", library, 48 if wide else 36)[0]
    processors = {"x86_64": (True, 62), "aarch64": (True, 183), "armv7l": (False, 40)}
    wanted = next(w for p, w in processors.items() if tag.endswith("_" + p))
    ok = (wide, machine) == wanted
    words = "ELF%d, machine %d" % (64 if wide else 32, machine)
    if machine == 40:
        hard = flags & 0x400 != 0
        ok = ok and hard
        words += ", %s-float calls" % ("hard" if hard else "soft")
    path = os.path.join(scratch, "library")
    with open(path, "wb") as file:
        file.write(library)
    versions = re.findall(r"Name: GLIBC_([0-9.]+)", must_run([readelf, "-V", path]))
    highest = max((tuple(int(n) for n in v.split(".")) for v in versions), default=(0,))
    words += ", glibc up to %s" % ".".join(map(str, highest))
    return ok and highest <= (2, 17), words


def extract(data, archive, ending):
    """The files of the archive whose names end with `ending`."""
    found = []
    if archive.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as opened:
            found = [opened.read(n) for n in opened.namelist() if n.endswith("/" + ending)]
    else:
        with tarfile.open(fileobj=io.BytesIO(data)) as opened:
            found = [opened.extractfile(m).read() for m in opened.getmembers()
                     if m.isfile() and m.name.endswith("/" + ending)]
    return found


def made_twice(work_dir, archive, source_dir):
    """The wheel, made twice from the archive: the same bytes both times."""
    maker = [sys.executable, os.path.join(source_dir, "packaging", "wheel.py"), archive]
    first = must_run(maker + [os.path.join(work_dir, "first")]).strip()
    second = must_run(maker + [os.path.join(work_dir, "second")]).strip()
    require(filecmp.cmp(first, second, shallow=False),
            "the same archive gives the same wheel: " + os.path.basename(first))
    return first


def check_contents(wheel_path, archive, source_dir, readelf, work_dir):
    """The wheel's wrapper, its library, its tags, its page and its bill; the first tag and
    the library's name."""
    tags = re.match(r"qor-[0-9.]+-py3-none-(.+)\.whl$", os.path.basename(wheel_path))[1]
    tags = tags.split(".")
    with zipfile.ZipFile(wheel_path) as wheel:
        names = sorted(wheel.namelist())
        library_name = next(n for n in names if n.startswith("qor/") and n != "qor/__init__.py")
        library = wheel.read(library_name)
        wrapper = wheel.read("qor/__init__.py")
        info = next(n.split("/")[0] for n in names if n.endswith(".dist-info/WHEEL"))
        metadata = wheel.read(info + "/METADATA").decode("utf-8")
        wheel_tags = re.findall(r"^Tag: py3-none-(\S+)$", wheel.read(info + "/WHEEL").decode(),
                                re.M)
        bills = [n for n in names if n.startswith(info + "/sboms/")]
        bill = wheel.read(bills[0]) if len(bills) == 1 else b""
    with open(os.path.join(source_dir, "python", "qor.py"), "rb") as file:
        require(wrapper == file.read(), "qor/__init__.py is the wrapper python/qor.py")
    for tag in tags:
        ok, words = fits(tag, library, readelf, work_dir)
        require(ok, "the tag %s fits %s: %s" % (tag, library_name, words))
    require(wheel_tags == tags, "WHEEL names the tags of the file's name: " + ", ".join(tags))
    if tags[0].startswith("manylinux"):
        require(len(tags) == 2 and tags[1].startswith("manylinux2014_"),
                "both manylinux tags, the current and the legacy one")
    # The page that an index shows: no link that only the project's tree could resolve.
    description = metadata.split("\n\n", 1)[1]
    relative = re.findall(r"\]\((?![a-z]+:)[^)]*\)", description)
    require(not relative and "script/" not in description,
            "the long description has no relative link and no build instruction"
            + ("" if not relative else ": " + ", ".join(relative)))
    with open(archive, "rb") as file:
        archived = file.read()
    ending = os.path.basename(bills[0]) if bills else "(none)"
    require(bill != b"" and bill in extract(archived, archive, ending),
            "the archive's bill lies under .dist-info/sboms/: " + ending)
    lines = must_run(["twine", "check", "--strict", wheel_path])
    require("PASSED" in lines, "twine check --strict passes")
    return tags[0], library_name


def check_installs(wheel_path, tag, library_name, work_dir, venv, source_dir):
    """pip lands the package with its library for the tag's platform, and natively, in a
    fresh venv, qor.load() finds it."""
    target = os.path.join(work_dir, "target")
    must_run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
              "--only-binary=:all:", "--platform", tag, "--target", target, wheel_path])
    landed = sorted(os.path.relpath(os.path.join(folder, name), target)
                    for folder, _, files in os.walk(target) for name in files
                    if "__pycache__" not in folder)
    require(["qor/__init__.py", library_name] == [n for n in landed if n.startswith("qor/")],
            "pip install --platform %s --target lands %s" % (tag, ", ".join(landed)))
    if venv:
        environment = os.path.join(work_dir, "venv")
        must_run([sys.executable, "-m", "venv", environment])
        python = os.path.join(environment, "bin", "python")
        must_run([python, "-m", "pip", "install", "--quiet", "--no-index", wheel_path])
        answer = must_run([python, "-c", "import qor; print(qor.load().call('wait=5'))"],
                          cwd=work_dir).strip()
        require(answer == "Result=5", "in a fresh venv, qor.load().call('wait=5') answers " + answer)
        check_guide(wheel_path, work_dir, source_dir)


def check_guide(wheel_path, work_dir, source_dir):
    """The README's line installs the wheel, downloaded into a folder, and the hosts guide's
    Python then runs in that environment."""
    folder = os.path.join(work_dir, "downloads")
    os.makedirs(folder)
    shutil.copy(wheel_path, folder)
    code, where = guides.step(source_dir, "wheel", "install")
    done = run(["sh", "-c", guides.script(code, "wheel")], cwd=folder)
    require(done.returncode == 0, where + ": pip installs the wheel into a new venv",
            done.stdout)
    code, where = guides.step(source_dir, "wheel", "import")
    done = run([os.path.join(folder, "venv", "bin", "python"), "-"], input=code, cwd=work_dir)
    check(done.returncode == 0 and done.stdout.strip() == "Result=250",
          where + ": the guide's Python calls the installed package", done.stdout)


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("source_dir", {}),
                     ("readelf", {}), ("--venv", {"action": "store_true"}))
    if not shutil.which("twine"):
        skip("twine is missing (script/bootstrap installs it)")
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    wheel_path = made_twice(args.work_dir, args.archive, args.source_dir)
    tag, library_name = check_contents(wheel_path, args.archive, args.source_dir, args.readelf,
                                       args.work_dir)
    check_installs(wheel_path, tag, library_name, args.work_dir, args.venv, args.source_dir)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
