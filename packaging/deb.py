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
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import Archive, gzip_bytes, lay_out, manual_page, put, set_times  # noqa: E402
from targets import TARGETS  # noqa: E402
import layout  # noqa: E402

# The archive's target: Debian's architecture and the multiarch folder of its libraries.
ARCHITECTURES = {name: t.deb for name, t in TARGETS.items() if t.deb}
REVISION = "1"
HERE = os.path.dirname(os.path.abspath(__file__))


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


def copyright_file(archive, components, binary, files):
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
        "Upstream-Contact: " + archive.contact,
        "Source: " + archive.homepage,
        "Comment: The bill of materials of the release archive for each target",
        " (qor-VERSION-TARGET.cdx.json, beside the archives and in them) names every",
        " outside component of these binaries, which it lists by their SHA-256.",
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
    return layout.run("deb.py", command, cwd, environment)


def main():
    archive_path, record_path = sys.argv[1], sys.argv[2]
    out_dir = os.path.abspath(sys.argv[3])
    foreign = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qor-deb-")
    try:
        archive = Archive(archive_path, work, "deb.py")
        if archive.target not in ARCHITECTURES:
            sys.exit("deb.py: Debian has no architecture for %s" % archive.target)
        version, target, major, epoch = archive.version, archive.target, archive.major, \
            archive.epoch
        architecture, multiarch = ARCHITECTURES[target]
        source = os.path.join(work, "source")
        debian = os.path.join(source, "debian")
        os.makedirs(debian)
        date = subprocess.run(["date", "-u", "-R", "-d", "@%d" % epoch], capture_output=True,
                              text=True, check=True).stdout.strip()
        changelog = ("qor (%s-%s) unstable; urgency=medium\n\n  * The release of qor %s.\n\n"
                     " -- %s  %s\n" % (version, REVISION, version, archive.contact, date))
        with open(os.path.join(debian, "changelog"), "w", encoding="utf-8") as file:
            file.write(changelog)
        with open(os.path.join(HERE, "debian", "control"), encoding="utf-8") as file:
            control = file.read().replace("@MAJOR@", major) \
                .replace("@CONTACT@", archive.contact).replace("@HOMEPAGE@", archive.homepage)
        with open(os.path.join(debian, "control"), "w", encoding="utf-8") as file:
            file.write(control)
        shutil.copy(os.path.join(HERE, "debian", "libqor%s.symbols" % major), debian)
        with open(record_path, encoding="utf-8") as file:
            components = json.load(file)["components"]
        changelog_gz = gzip_bytes(changelog.encode(), epoch)
        upstream_gz = gzip_bytes(archive.read("share/doc/qor/CHANGELOG.md"), epoch)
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
                copyright_file(archive, components, binary, files).encode())
            put(root, "usr/share/doc/%s/changelog.Debian.gz" % name, changelog_gz)
            put(root, "usr/share/doc/%s/changelog.gz" % name, upstream_gz)
            put(root, "usr/share/lintian/overrides/" + name, overrides.replace("@PACKAGE@", name)
                .encode())
        lay_out(archive, roots[library], roots["libqor-dev"], libdir, "../../../..")
        call = roots["qor-call"]
        put(call, "usr/bin/qor-call", archive.read("bin/qor-call-" + target), 0o755)
        put(call, "usr/share/man/man1/qor-call.1.gz", manual_page(archive))
        for schema in layout.SCHEMAS:
            put(call, "usr/share/qor/" + schema, archive.read("share/qor/" + schema))
        # dpkg's tools, for the target's architecture: the library and the program's
        # dependencies from the target's own libc6, its symbols, and the control files.
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        arch = ["dpkg-architecture", "-a" + architecture, "-f", "-c"]
        host = run(["dpkg", "--print-architecture"], source).strip()
        searched = []
        if architecture != host:
            found = sorted(entry for entry in os.listdir(foreign)
                           if entry.endswith("-" + architecture)) if foreign else []
            if not found:
                sys.exit("deb.py: no C library of %s unpacked in %s (script/bootstrap makes "
                         "build/foreign)" % (architecture, foreign or "FOREIGN_DIR"))
            searched = ["-S" + os.path.join(foreign, entry) for entry in found]
        run(arch + ["dpkg-shlibdeps"] + searched + ["-T" + "debian/%s.substvars" % library,
                    "%s/%s/%s" % ("debian/" + library, libdir, real)], source, environment)
        # qor-call names libdl.so.2 and libpthread.so.0, where a glibc before 2.34 has its
        # loader and thread functions, but binds each of them to its first version in
        # libc.so.6, where 2.34 moved them: Debian's symbols date those to 2.34, though any
        # glibc finds them under their names. Its floor is the newest glibc version that it
        # needs, as the binary's own table of needed versions gives it.
        program = os.path.join(call, "usr/bin/qor-call")
        needed = re.findall(r"Name: GLIBC_([0-9.]+)", run(["readelf", "-V", program], source))
        floor = max(needed, key=lambda v: tuple(int(n) for n in v.split(".")))
        run(arch + ["dpkg-shlibdeps", "-xlibc6"] + searched + ["-Tdebian/qor-call.substvars",
                    "debian/qor-call/usr/bin/qor-call"], source, environment)
        with open(os.path.join(source, "debian/qor-call.substvars"), encoding="utf-8") as file:
            substvars = file.read()
        depends = re.search(r"^shlibs:Depends=(.*)$", substvars, re.M)
        libc = "libc6 (>= %s)" % floor
        substvars = re.sub(r"^shlibs:Depends=.*$", "shlibs:Depends=" + ", ".join(
            [libc] + ([depends[1]] if depends and depends[1] else [])), substvars, flags=re.M) \
            if depends else substvars + "shlibs:Depends=%s\n" % libc
        with open(os.path.join(source, "debian/qor-call.substvars"), "w", encoding="utf-8") as file:
            file.write(substvars)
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
            set_times(root, epoch)
            file_name = "%s_%s-%s_%s.deb" % (name, version, REVISION, architecture)
            run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root,
                 os.path.join(out_dir, file_name)], source, environment)
            print(os.path.join(out_dir, file_name))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
