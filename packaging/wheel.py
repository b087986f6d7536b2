# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Python wheel of a release archive: the package qor, which is the ctypes wrapper
python/qor.py with that platform's library beside it, so that qor.load() with no argument loads
it. The library is the archive's, byte for byte (in a signed release, the signed DLL). The wheel
is written directly, as a zip whose entries are in order, with the archive's time and fixed
modes, so that the same archive gives the same wheel.

Usage: wheel.py ARCHIVE OUT_DIR
"""
import base64
import hashlib
import io
import os
import re
import sys
import tarfile
import time
import zipfile

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import build_facts  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The archive's target: the wheel's platform tag and the library's name in the archive.
# manylinux2014 asks for glibc 2.17 at most, the library's floor; the armv7l tag is for
# hard-float, so the soft-float target gets no wheel.
PLATFORMS = {
    "linux-x86_64": ("manylinux2014_x86_64", "lib/libqor.so.1.0.0", "libqor.so.1"),
    "linux-aarch64": ("manylinux2014_aarch64", "lib/libqor.so.1.0.0", "libqor.so.1"),
    "linux-armhf": ("manylinux2014_armv7l", "lib/libqor.so.1.0.0", "libqor.so.1"),
    "windows-x64": ("win_amd64", "bin/qor.dll", "qor.dll"),
    "windows-x86": ("win32", "bin/qor.dll", "qor.dll"),
}


def read_archive(path):
    """The archive's files by their path below its top folder, and its newest entry's time."""
    files = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    files[info.filename.split("/", 1)[1]] = archive.read(info)
            newest = max(info.date_time for info in archive.infolist())
    else:
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                if member.isfile():
                    files[member.name.split("/", 1)[1]] = archive.extractfile(member).read()
            newest = time.gmtime(max(member.mtime for member in archive.getmembers()))[:6]
    return files, newest


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def main():
    archive, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    match = re.match(r"qor-([0-9.]+)-([a-z0-9_-]+)\.(tar\.gz|zip)$", os.path.basename(archive))
    if not match or match[2] not in PLATFORMS:
        sys.exit("wheel.py: %s is no release archive that a wheel is made of" % archive)
    version, target = match[1], match[2]
    tag, library, name = PLATFORMS[target]
    files, newest = read_archive(archive)
    docs = "share/doc/qor/" if "share/doc/qor/LICENSE" in files else ""
    with open(os.path.join(HERE, "..", "python", "qor.py"), "rb") as file:
        wrapper = file.read()
    readme = files[docs + "README.md"].decode("utf-8")
    facts = build_facts(files[docs + "BUILD-INFO"])
    info = "qor-%s.dist-info" % version
    metadata = "\n".join([
        "Metadata-Version: 2.1",
        "Name: qor",
        "Version: " + version,
        "Summary: Make the calling thread wait for a chosen number of milliseconds",
        "Home-page: " + facts["homepage"],
        "Author: The qor developers",
        "License: MIT; the library holds parts of its toolchain's runtimes, which "
        "THIRD-PARTY-NOTICES names",
        "Classifier: License :: OSI Approved :: MIT License",
        "Classifier: Programming Language :: Python :: 3",
        "Requires-Python: >=3.7",
        "Description-Content-Type: text/markdown",
        "", readme])
    wheel = "\n".join(["Wheel-Version: 1.0", "Generator: qor (packaging/wheel.py)",
                       "Root-Is-Purelib: false", "Tag: py3-none-" + tag, ""])
    entries = [
        ("qor/__init__.py", wrapper),
        ("qor/" + name, files[library]),
        (info + "/LICENSE", files[docs + "LICENSE"]),
        (info + "/THIRD-PARTY-NOTICES", files[docs + "THIRD-PARTY-NOTICES"]),
        (info + "/METADATA", metadata.encode()),
        (info + "/WHEEL", wheel.encode()),
    ]
    record = "\n".join([record_line(n, d) for n, d in entries] + [info + "/RECORD,,", ""])
    entries.append((info + "/RECORD", record.encode()))
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, "qor-%s-py3-none-%s.whl" % (version, tag))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as wheel_file:
        for entry_name, data in entries:
            entry = zipfile.ZipInfo(entry_name, date_time=newest)
            entry.compress_type = zipfile.ZIP_DEFLATED
            executable = entry_name.endswith((".so.1", ".dll"))
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.create_system = 3
            wheel_file.writestr(entry, data, compresslevel=9)
    with open(out, "wb") as file:
        file.write(buffer.getvalue())
    print(out)


if __name__ == "__main__":
    main()
