# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""A version bump is one edit: a copy of the sources with another version in project()
alone builds a library, a qor-call and an archive of that version, and the Debian, RPM and
Python packages and the apt repository made from it all carry it, in their names and in
their metadata; no name of theirs keeps the old version. The Debian symbols file keeps the
version that brought each symbol, as Debian's rules want.

Usage: check_version_bump.py SOURCE_DIR BUILD_DIR WORK_DIR BUILD_TYPE
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

from qortest import arguments, check, finish, must_run, require

ITEMS = ["CMakeLists.txt", "README.md", "LICENSE", "CHANGELOG.md", "CONTRIBUTING.md", "cmake",
         "command", "docs", "entry", "host", "packaging", "python"]


def main():
    args = arguments(__doc__, ("source_dir", {}), ("build_dir", {}), ("work_dir", {}),
                     ("build_type", {}))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "qor")
    os.makedirs(copy)
    for item in ITEMS:
        source = os.path.join(args.source_dir, item)
        (shutil.copytree if os.path.isdir(source) else shutil.copy)(source,
                                                                     os.path.join(copy, item))
    top = os.path.join(copy, "CMakeLists.txt")
    with open(top, encoding="utf-8") as file:
        text = file.read()
    old = re.search(r"^project\(qor\s+VERSION ([0-9]+)\.([0-9]+)\.([0-9]+)", text, re.M)
    require(old is not None, "CMakeLists.txt's project() names the version")
    major, minor, _ = old.groups()
    before, after = ".".join(old.groups()), "%s.%d.7" % (major, int(minor) + 1)
    with open(top, "w", encoding="utf-8") as file:
        file.write(text[:old.start(1)] + after + text[old.end(3):])

    with open(os.path.join(args.build_dir, "BUILD-INFO"), encoding="utf-8") as file:
        facts = dict(line.split(": ", 1) for line in file.read().splitlines() if ": " in line)
    build = os.path.join(copy, "build")
    must_run(["cmake", "-S", copy, "-B", build, "-DCMAKE_BUILD_TYPE=" + args.build_type,
              "-DQOR_BUILD_TESTS=OFF", "-DQOR_INSTALL=ON",
              "-DQOR_BUILD_COMMIT=" + facts["commit"],
              "-DQOR_SOURCE_DATE_EPOCH=" + facts["SOURCE_DATE_EPOCH"]])
    must_run(["cmake", "--build", build, "--target", "qor", "qor-call", "--parallel", "4"])
    out = os.path.join(work, "out")
    must_run(["cpack", "-B", out], cwd=build)
    archive = os.path.join(out, "qor-%s-linux-x86_64.tar.gz" % after)
    require(os.path.exists(archive), "the archive is qor-%s-linux-x86_64.tar.gz" % after,
            ", ".join(os.listdir(out)))
    with tarfile.open(archive) as tar:
        names = tar.getnames()
        info = tar.extractfile("qor-%s-linux-x86_64/share/doc/qor/BUILD-INFO" % after).read()
    check("qor-%s-linux-x86_64/lib/libqor.so.%s" % (after, after) in names and
          info.decode().startswith("qor %s\n" % after),
          "it holds libqor.so.%s, and its BUILD-INFO says qor %s" % (after, after))
    version = must_run([os.path.join(build, "bin", "qor-call"), "--version"]).strip()
    check(version.startswith("qor-call %s," % after), "qor-call --version: " + version)

    packages = os.path.join(work, "packages")
    record = os.path.join(build, "THIRD-PARTY-NOTICES.json")
    must_run([sys.executable, os.path.join(copy, "packaging", "deb.py"), archive, record,
              packages])
    must_run([sys.executable, os.path.join(copy, "packaging", "rpm.py"), archive, packages])
    must_run([sys.executable, os.path.join(copy, "packaging", "wheel.py"), archive, packages])
    must_run([sys.executable, os.path.join(copy, "packaging", "repo.py"), packages,
              os.path.join(work, "repo")])
    made = sorted(os.listdir(packages))
    check(len(made) == 6 and all(after in name and before not in name for name in made),
          "every package's name carries %s: %s" % (after, ", ".join(made)))
    for deb in glob.glob(os.path.join(packages, "*.deb")):
        control = must_run(["dpkg-deb", "-f", deb, "Version", "Depends"])
        check(control.startswith("Version: %s-1\n" % after) and before not in control,
              "%s: %s" % (os.path.basename(deb), control.strip().replace("\n", "; ")))
    library = glob.glob(os.path.join(packages, "libqor1_*.deb"))[0]
    symbols = subprocess.run(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$0" | tar -xO ./symbols',
                              library], capture_output=True, text=True, check=True).stdout
    check(re.search(r"QOR_Function@Base %s$" % re.escape(before), symbols, re.M) is not None,
          "the symbols file keeps the version that brought QOR_Function: " +
          symbols.strip().splitlines()[-1])
    for rpm in glob.glob(os.path.join(packages, "*.rpm")):
        said = must_run(["rpm", "-qp", "--nosignature", "--qf", "%{VERSION}-%{RELEASE}", rpm])
        check(said == after + "-1", "%s: %s" % (os.path.basename(rpm), said))
    wheel = glob.glob(os.path.join(packages, "*.whl"))[0]
    with zipfile.ZipFile(wheel) as opened:
        metadata = opened.read("qor-%s.dist-info/METADATA" % after).decode()
        inside = opened.namelist()
    check("\nVersion: %s\n" % after in metadata and "qor/libqor.so.%s" % major in inside,
          "the wheel's METADATA says Version: %s, and it holds qor/libqor.so.%s" % (after, major))
    with open(os.path.join(work, "repo", "apt", "dists", "stable", "main", "binary-amd64",
                           "Packages"), encoding="utf-8") as file:
        index = file.read()
    check(index.count("Version: %s-1\n" % after) == 3, "the apt repository lists all three "
          "packages at %s-1" % after)
    status = finish()
    if status == 0:
        # The copy and its build served only to make the packages; a failed run keeps them.
        shutil.rmtree(copy)
    return status


if __name__ == "__main__":
    sys.exit(main())
