# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Debian packages of a Linux release archive: libqor1 (the library), libqor-dev
(the header, the link, the pkg-config file and the CMake package) and qor-call (the program
and its manual page), with dpkg's own tools, as a package built from a debian/ folder would
be, but from the archive's files as they are: the binaries keep their bytes, stripped once,
when the archive was packed. The same archive gives the same packages: every time is the
archive's, every owner root.

FOREIGN_DIR holds, for a target other than this machine's, the target's own C library and
GCC runtime as Debian packages them, each unpacked into NAME-ARCH/ with its control files in
DEBIAN/ (script/bootstrap makes build/foreign so): dpkg-shlibdeps takes its lower bounds from
their symbols files.

Usage: deb.py ARCHIVE LINK_RECORD OUT_DIR [FOREIGN_DIR]
"""
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

# The archive's target: Debian's architecture and the multiarch folder of its libraries.
ARCHITECTURES = {
    "linux-x86_64": ("amd64", "x86_64-linux-gnu"),
    "linux-aarch64": ("arm64", "aarch64-linux-gnu"),
    "linux-armhf": ("armhf", "arm-linux-gnueabihf"),
}
REVISION = "1"
HERE = os.path.dirname(os.path.abspath(__file__))


def gzip_bytes(data, mtime):
    """gzip at its best, with no name and the given time, as Debian's policy asks."""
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


# What Debian's copyright files say of each component whose code a binary holds.
COMPONENTS = {
    "glibc": ("1991-2023 Free Software Foundation, Inc.", "LGPL-2.1+",
              "glibc's start-up objects (crti.o, crtn.o, Scrt1.o), whose sources add unlimited "
              "permission to link them with other programs"),
    "libgcc": ("1989-2023 Free Software Foundation, Inc.", "GPL-3+ with GCC-exception",
               "GCC's start-up objects and unwinder, under the GCC Runtime Library Exception"),
    "libstdc++": ("1989-2023 Free Software Foundation, Inc.", "GPL-3+ with GCC-exception",
                  "GCC's C++ runtime, under the GCC Runtime Library Exception"),
}
LICENCES = {
    "LGPL-2.1+": [
        "This library is free software; you can redistribute it and/or modify it under the",
        "terms of the GNU Lesser General Public License as published by the Free Software",
        "Foundation; either version 2.1 of the License, or (at your option) any later",
        "version.", ".",
        "On Debian systems, the complete text of the GNU Lesser General Public License",
        "version 2.1 can be found in /usr/share/common-licenses/LGPL-2.1."],
    "GPL-3+ with GCC-exception": [
        "This library is free software; you can redistribute it and/or modify it under the",
        "terms of the GNU General Public License as published by the Free Software",
        "Foundation; either version 3, or (at your option) any later version. Under Section",
        "7 of the GPL version 3, you are granted additional permissions described in the GCC",
        "Runtime Library Exception, version 3.1, as published by the Free Software",
        "Foundation.", ".",
        "On Debian systems, the complete text of the GNU General Public License version 3",
        "can be found in /usr/share/common-licenses/GPL-3."],
}


def copyright_file(components, binary, files):
    """Debian's machine-readable copyright for a package whose binary `binary` lies at
    `files`: qor's own licence for all, and for the binary, each component whose objects
    the link record names in it. It names no version, so that the packages of every
    architecture carry the same file."""
    with open(os.path.join(HERE, "..", "LICENSE"), encoding="utf-8") as file:
        mit = file.read().split("\n", 2)[2].strip()
    held = sorted({c["name"] for c in components if binary in c["objects"]})
    text = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name: qor",
        "Upstream-Contact: The qor developers <qor@example.invalid>",
        "Source: https://example.invalid/qor",
        "",
        "Files: *",
        "Copyright: 2026 The qor developers",
        "License: Expat",
    ]
    licences = ["Expat"]
    if held:
        copyrights = sorted({COMPONENTS[name][0] for name in held})
        for name in held:
            if COMPONENTS[name][1] not in licences:
                licences.append(COMPONENTS[name][1])
        text += ["", "Files: " + files,
                 "Copyright: 2026 The qor developers"] + [" " + c for c in copyrights]
        text += ["License: " + " and ".join(licences),
                 "Comment: Beside qor's own code, the binary holds " +
                 "; ".join(COMPONENTS[name][2] for name in held) + "."]
    text += ["", "License: Expat"] + [" " + (line if line else ".") for line in mit.split("\n")]
    for licence in licences[1:]:
        text += ["", "License: " + licence] + [" " + line for line in LICENCES[licence]]
    return "\n".join(text) + "\n"


def run(command, cwd, environment=None):
    done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        sys.exit("deb.py: %s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    return done.stdout


def main():
    archive, record_path, out_dir = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    foreign = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
    match = re.match(r"qor-([0-9.]+)-(linux-[a-z0-9_]+)\.tar\.gz$", os.path.basename(archive))
    if not match or match[2] not in ARCHITECTURES:
        sys.exit("deb.py: %s is no release archive with a Debian architecture" % archive)
    version, target = match[1], match[2]
    architecture, multiarch = ARCHITECTURES[target]
    major = version.split(".")[0]
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qor-deb-")
    try:
        with tarfile.open(archive) as tar:
            tar.extractall(work, filter="tar") if hasattr(tarfile, "data_filter") \
                else tar.extractall(work)
            epoch = max(member.mtime for member in tar.getmembers())
        tree = os.path.join(work, "qor-%s-%s" % (version, target))
        source = os.path.join(work, "source")
        debian = os.path.join(source, "debian")
        os.makedirs(debian)
        date = subprocess.run(["date", "-u", "-R", "-d", "@%d" % epoch], capture_output=True,
                              text=True, check=True).stdout.strip()
        changelog = ("qor (%s-%s) unstable; urgency=medium\n\n  * The release of qor %s.\n\n"
                     " -- The qor developers <qor@example.invalid>  %s\n"
                     % (version, REVISION, version, date))
        with open(os.path.join(debian, "changelog"), "w", encoding="utf-8") as file:
            file.write(changelog)
        with open(os.path.join(HERE, "debian", "control"), encoding="utf-8") as file:
            control = file.read().replace("@MAJOR@", major)
        with open(os.path.join(debian, "control"), "w", encoding="utf-8") as file:
            file.write(control)
        shutil.copy(os.path.join(HERE, "debian", "libqor%s.symbols" % major), debian)
        with open(record_path, encoding="utf-8") as file:
            components = json.load(file)["components"]
        changelog_gz = gzip_bytes(changelog.encode(), epoch)
        with open(os.path.join(HERE, "debian", "lintian-overrides"), encoding="utf-8") as file:
            overrides = "".join(line for line in file if not line.startswith("# SPDX"))

        library = "libqor%s" % major
        libdir = "usr/lib/%s" % multiarch
        real = "libqor.so.%s" % version
        roots = {name: os.path.join(debian, name) for name in (library, "libqor-dev", "qor-call")}
        for name, root in roots.items():
            # The header and the links hold nobody's code but qor's.
            binary, files = {"qor-call": ("qor-call-" + target, "usr/bin/qor-call"),
                             library: (real, "usr/lib/*/libqor.so.*")}.get(name, ("", ""))
            put(root, "usr/share/doc/%s/copyright" % name,
                copyright_file(components, binary, files).encode())
            put(root, "usr/share/doc/%s/changelog.Debian.gz" % name, changelog_gz)
            put(root, "usr/share/lintian/overrides/" + name, overrides.replace("@PACKAGE@", name)
                .encode())
        with open(os.path.join(tree, "lib", real), "rb") as file:
            put(roots[library], "%s/%s" % (libdir, real), file.read())
        link(roots[library], "%s/libqor.so.%s" % (libdir, major), real)

        dev = roots["libqor-dev"]
        with open(os.path.join(tree, "include", "qor.h"), "rb") as file:
            put(dev, "usr/include/qor.h", file.read())
        link(dev, "%s/libqor.so" % libdir, "libqor.so.%s" % major)
        with open(os.path.join(tree, "lib", "pkgconfig", "qor.pc"), encoding="utf-8") as file:
            pc = file.read()
        pc = pc.replace("prefix=${pcfiledir}/../..", "prefix=/usr")
        pc = pc.replace("libdir=${prefix}/lib\n", "libdir=${prefix}/lib/%s\n" % multiarch)
        put(dev, "%s/pkgconfig/qor.pc" % libdir, pc.encode())
        with open(os.path.join(HERE, "qorConfig-system.cmake.in"), encoding="utf-8") as file:
            config = file.read().replace("@PREFIX_FROM_HERE@", "../../../..") \
                .replace("@VERSION@", version).replace("@MAJOR@", major)
        put(dev, "%s/cmake/qor/qorConfig.cmake" % libdir, config.encode())
        with open(os.path.join(tree, "lib", "cmake", "qor", "qorConfigVersion.cmake"), "rb") as f:
            put(dev, "%s/cmake/qor/qorConfigVersion.cmake" % libdir, f.read())

        call = roots["qor-call"]
        put(call, "usr/bin/qor-call",
            open(os.path.join(tree, "bin", "qor-call-" + target), "rb").read(), 0o755)
        with open(os.path.join(HERE, "debian", "qor-call.1"), "rb") as file:
            put(call, "usr/share/man/man1/qor-call.1.gz", gzip_bytes(file.read(), epoch))

        # dpkg's tools, for the target's architecture: the library and the program's
        # dependencies from the target's own libc6, its symbols, and the control files.
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        arch = ["dpkg-architecture", "-a" + architecture, "-f", "-c"]
        host = run(["dpkg", "--print-architecture"], source).strip()
        searched = []
        if architecture != host:
            found = sorted(entry for entry in os.listdir(foreign or ".")
                           if entry.endswith("-" + architecture)) if foreign else []
            if not found:
                sys.exit("deb.py: no C library of %s unpacked in %s (script/bootstrap makes "
                         "build/foreign)" % (architecture, foreign or "FOREIGN_DIR"))
            searched = ["-S" + os.path.join(foreign, entry) for entry in found]
        run(arch + ["dpkg-shlibdeps"] + searched + ["-T" + "debian/%s.substvars" % library,
                    "%s/%s/%s" % ("debian/" + library, libdir, real)], source, environment)
        run(arch + ["dpkg-shlibdeps"] + searched + ["-Tdebian/qor-call.substvars",
                    "debian/qor-call/usr/bin/qor-call"], source, environment)
        run(arch + ["dpkg-gensymbols", "-p" + library, "-Pdebian/" + library, "-v" + version,
                    "-c4"], source, environment)
        put(roots[library], "DEBIAN/shlibs",
            ("libqor %s %s (>= %s)\n" % (major, library, version)).encode())
        put(roots[library], "DEBIAN/triggers", b"activate-noawait ldconfig\n")
        for name, root in roots.items():
            substvars = "debian/%s.substvars" % name
            # What debhelper would add: nothing, since the packages need no scripts.
            with open(os.path.join(source, substvars), "a", encoding="utf-8") as file:
                file.write("misc:Depends=\n")
            os.makedirs(os.path.join(root, "DEBIAN"), exist_ok=True)
            run(arch + ["dpkg-gencontrol", "-p" + name, "-P" + "debian/" + name,
                        "-T" + substvars], source, environment)
            sums = []
            for folder, _, files in sorted(os.walk(root)):
                for name_ in sorted(files):
                    path = os.path.join(folder, name_)
                    relative = os.path.relpath(path, root)
                    if relative.startswith("DEBIAN") or os.path.islink(path):
                        continue
                    with open(path, "rb") as file:
                        sums.append("%s  %s\n" % (hashlib.md5(file.read()).hexdigest(),
                                                  relative))
            put(root, "DEBIAN/md5sums", "".join(sorted(sums, key=lambda s: s[34:])).encode())
            for folder, folders, files in os.walk(root):
                for entry in folders:
                    os.chmod(os.path.join(folder, entry), 0o755)
                for entry in folders + files:
                    os.utime(os.path.join(folder, entry), (epoch, epoch), follow_symlinks=False)
            os.utime(root, (epoch, epoch))
            file_name = "%s_%s-%s_%s.deb" % (name, version, REVISION, architecture)
            run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root,
                 os.path.join(out_dir, file_name)], source, environment)
            print(os.path.join(out_dir, file_name))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
