# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""What the packages share: a Linux release archive unpacked, and its files laid out the way a
system's package manager installs them, with the library in the system's own library folder
and the development files pointing there (Debian, RPM); any archive's files read whole (the
wheels, the Windows Installer packages)."""
import gzip
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The schemas of qor-call's JSON report, the current one and version 1's for the reports that
# earlier releases wrote, which go wherever qor-call goes.
SCHEMAS = ["qor-check-report.schema.json", "qor-check-report-1.schema.json"]


class Archive:
    """A release archive unpacked into `work`: its version, target, tree and time."""

    def __init__(self, path, work, tool):
        match = re.match(r"qor-([0-9.]+)-(linux-[a-z0-9_]+)\.tar\.gz$", os.path.basename(path))
        if not match:
            sys.exit("%s: %s is no Linux release archive" % (tool, path))
        self.version, self.target = match[1], match[2]
        self.major = self.version.split(".")[0]
        with tarfile.open(path) as tar:
            if hasattr(tarfile, "data_filter"):
                tar.extractall(work, filter="tar")
            else:
                tar.extractall(work)
            # Every entry has the commit's time; so does everything made from them.
            self.epoch = max(member.mtime for member in tar.getmembers())
        self.tree = os.path.join(work, "qor-%s-%s" % (self.version, self.target))
        facts = build_facts(self.read("share/doc/qor/BUILD-INFO"))
        self.homepage, self.contact = facts["homepage"], facts["contact"]

    def read(self, relative):
        with open(os.path.join(self.tree, relative), "rb") as file:
            return file.read()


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


def build_facts(text):
    """The facts of a BUILD-INFO ("key: value" lines), by key: the project's homepage and
    contact among them, which every package takes from there."""
    lines = text.decode("utf-8").splitlines()
    return dict(line.split(": ", 1) for line in lines if ": " in line)


def gzip_bytes(data, mtime):
    """gzip at its best, with no name and the given time, as both policies ask."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=mtime, filename="") as z:
        z.write(data)
    return out.getvalue()


def put(root, path, data, mode=0o644):
    target = os.path.join(root, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as file:
        file.write(data)
    os.chmod(target, mode)


def link(root, path, to):
    target = os.path.join(root, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.symlink(to, target)


def set_times(root, epoch):
    """Every entry's time the archive's, and every folder's mode 0755."""
    for folder, folders, files in os.walk(root):
        for entry in folders:
            os.chmod(os.path.join(folder, entry), 0o755)
        for entry in folders + files:
            os.utime(os.path.join(folder, entry), (epoch, epoch), follow_symlinks=False)
    os.utime(root, (epoch, epoch))


def lay_out(archive, library_root, devel_root, libdir, prefix_from_config):
    """The library under `library_root` and the development files under `devel_root` (the
    same folder, for one build root), with the library in `libdir` (usr/lib/x86_64-linux-gnu,
    usr/lib64). `prefix_from_config` leads from the CMake package's folder to the prefix."""
    real = "libqor.so.%s" % archive.version
    put(library_root, "%s/%s" % (libdir, real), archive.read("lib/" + real))
    link(library_root, "%s/libqor.so.%s" % (libdir, archive.major), real)
    root = devel_root
    put(root, "usr/include/qor.h", archive.read("include/qor.h"))
    link(root, "%s/libqor.so" % libdir, "libqor.so.%s" % archive.major)
    pc = archive.read("lib/pkgconfig/qor.pc").decode()
    pc = pc.replace("prefix=${pcfiledir}/../..", "prefix=/usr")
    pc = pc.replace("libdir=${prefix}/lib\n", "libdir=${prefix}/%s\n" % libdir[len("usr/"):])
    put(root, "%s/pkgconfig/qor.pc" % libdir, pc.encode())
    with open(os.path.join(HERE, "qorConfig-system.cmake.in"), encoding="utf-8") as file:
        config = file.read().replace("@PREFIX_FROM_HERE@", prefix_from_config) \
            .replace("@VERSION@", archive.version).replace("@MAJOR@", archive.major)
    put(root, "%s/cmake/qor/qorConfig.cmake" % libdir, config.encode())
    put(root, "%s/cmake/qor/qorConfigVersion.cmake" % libdir,
        archive.read("lib/cmake/qor/qorConfigVersion.cmake"))


def manual_page(archive):
    with open(os.path.join(HERE, "qor-call.1"), "rb") as file:
        return gzip_bytes(file.read(), archive.epoch)


def run(tool, command, cwd, environment=None):
    done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        sys.exit("%s: %s failed:\n%s%s" % (tool, " ".join(command), done.stdout, done.stderr))
    return done.stdout
