# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the RPM packages of a release archive twice, and checks them: the same bytes both
times, rpmlint with no error, each package's files, Provides and Requires, and their digests
(rpm -K). With --install (this machine's own target), it installs them with rpm --root into an
empty folder of its own (--nodeps, since the folder has no C library), runs the installed
qor-call on the installed library there, and removes them again, which must leave no file and
no folder that only they made.

Usage: check_rpm.py WORK_DIR ARCHIVE SOURCE_DIR [--install]
Exits 77 (skipped) when rpmbuild or rpmlint is missing.
"""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile

from qortest import (arguments, check, finish, library_named, must_run, release_version, require,
                     run, skip)


def make_packages(source_dir, archive, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    return sorted(must_run([sys.executable, os.path.join(source_dir, "packaging", "rpm.py"), archive,
                            out_dir]).splitlines())


def made_twice(work_dir, archive, source_dir):
    """The packages, made twice from the archive: the same bytes both times."""
    first = make_packages(source_dir, archive, os.path.join(work_dir, "first"))
    second = make_packages(source_dir, archive, os.path.join(work_dir, "second"))
    names = [os.path.basename(p) for p in first]
    require(names == [os.path.basename(p) for p in second] and
            all(filecmp.cmp(a, b, shallow=False) for a, b in zip(first, second)),
            "the same archive gives the same packages: " + ", ".join(names))
    return first


def check_lint(first, source_dir):
    """rpmlint finds no error, and the digests hold."""
    lint = subprocess.run(["rpmlint", "-c", os.path.join(source_dir, "packaging", "rpm",
                                                         "rpmlint.toml")] + first,
                          capture_output=True, text=True, check=False)
    print(lint.stdout, end="")
    require(lint.returncode == 0 and " 0 errors," in lint.stdout, "rpmlint reports no error")
    require(all("digests OK" in line for line in must_run(["rpm", "-K"] + first).splitlines()),
            "rpm -K: the digests hold")


def check_contents(first, archive):
    version = release_version(archive)
    """Each package's files, Provides and Requires."""
    names = [os.path.basename(p) for p in first]
    by_name = {must_run(["rpm", "-qp", "--qf", "%{NAME}", p]): p for p in first}
    require(sorted(by_name) == ["qor", "qor-devel"], "the packages: qor, qor-devel")
    # Every guide of the archive, in its layout.
    with tarfile.open(archive) as tar:
        guides = sorted("/usr/share/doc/qor/docs/" + os.path.basename(m.name) for m in tar
                        if re.search(r"/share/doc/qor/docs/[^/]+$", m.name))
    require(guides, "the archive has guides: " + ", ".join(guides))
    expected = {
        "qor": ["/usr/bin/qor-call", "/usr/lib64/libqor.so.1", "/usr/lib64/libqor.so." + version,
                "/usr/share/doc/qor", "/usr/share/doc/qor/BUILD-INFO",
                "/usr/share/doc/qor/CHANGELOG.md", "/usr/share/doc/qor/CONTRIBUTING.md",
                "/usr/share/doc/qor/LICENSE", "/usr/share/doc/qor/README.md",
                "/usr/share/doc/qor/THIRD-PARTY-NOTICES", "/usr/share/doc/qor/docs"] + guides
        + ["/usr/share/man/man1/qor-call.1.gz", "/usr/share/qor",
           "/usr/share/qor/qor-check-report-1.schema.json",
           "/usr/share/qor/qor-check-report.schema.json"],
        "qor-devel": ["/usr/include/qor.h", "/usr/lib64/cmake", "/usr/lib64/cmake/qor",
                      "/usr/lib64/cmake/qor/qorConfig.cmake",
                      "/usr/lib64/cmake/qor/qorConfigVersion.cmake", "/usr/lib64/libqor.so",
                      "/usr/lib64/pkgconfig/qor.pc"],
    }
    for name, files in expected.items():
        got = must_run(["rpm", "-qpl", by_name[name]]).split()
        require(got == files, "%s holds %s" % (name, ", ".join(got)))
    provides = must_run(["rpm", "-qp", "--provides", by_name["qor"]]).split("\n")
    require("libqor.so.1()(64bit)" in provides, "qor provides libqor.so.1()(64bit)")
    requires = must_run(["rpm", "-qp", "--requires", by_name["qor"]]).split("\n")
    glibc = [tuple(int(n) for n in re.match(r"libc\.so\.6\(GLIBC_([0-9.]+)\)", r)[1].split("."))
             for r in requires if r.startswith("libc.so.6(GLIBC_")]
    require(glibc and max(glibc) == (2, 17),
            "qor requires, by RPM's own generator, glibc's versions up to 2.17, the floor")
    devel = must_run(["rpm", "-qp", "--provides", by_name["qor-devel"]]).split("\n")
    require("pkgconfig(qor) = " + names[0].split("-")[1] in devel,
            "qor-devel provides pkgconfig(qor)")
    requires = must_run(["rpm", "-qp", "--requires", by_name["qor-devel"]]).split("\n")
    require(any(r.startswith("qor(") and r.endswith("= %s-1" % version) for r in requires),
            "qor-devel requires qor of its own version and architecture")


def check_install(first, work_dir, version):
    """rpm --root installs them into an empty folder, where qor-call works, and removes them
    again without a trace."""
    root = os.path.join(work_dir, "root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    must_run(["rpm", "--root", root, "--initdb"])
    must_run(["rpm", "--root", root, "-i", "--nodeps"] + first)
    installed = must_run(["rpm", "--root", root, "-qa", "--qf", "%{NAME}\n"]).split()
    require(sorted(installed) == ["qor", "qor-devel"], "rpm --root installs qor and qor-devel")
    environment = dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "usr", "lib64"))
    program = os.path.join(root, "usr", "bin", "qor-call")
    library = os.path.join(root, "usr", "lib64", "libqor.so." + version)
    for mode in ("wait=5", "--check"):
        done = run([program, mode], env=environment, timeout=300)
        path, release = library_named(done.stdout)
        check(done.returncode == 0 and path == library and
              re.match(r"the library of .*, as released$", release or "") is not None and
              (mode == "--check" or re.search(r"^Result=5  \(", done.stdout, re.M)),
              "the installed qor-call %s finds the installed library by its name, and names "
              "it, as released: %s" % (mode, path), done.stdout[-1500:])
    must_run(["rpm", "--root", root, "-e", "--nodeps", "qor-devel", "qor"])
    # Nor a folder that only these packages make: the system's own (usr/lib64, usr/share/doc)
    # belong to its filesystem package.
    left = [path for path in glob.glob(os.path.join(root, "usr", "**"), recursive=True)
            if os.path.isfile(path) or os.path.islink(path)
            or re.search(r"/usr/(lib64/cmake|share/doc/qor)$", path)]
    require(not left, "rpm -e leaves no file and no folder of its own"
            + ("" if not left else ": " + ", ".join(left)))


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("source_dir", {}),
                     ("--install", {"action": "store_true"}))
    for tool in ("rpmbuild", "rpmlint", "rpm"):
        if not shutil.which(tool):
            skip("%s is missing (script/bootstrap installs it)" % tool)
    first = made_twice(args.work_dir, args.archive, args.source_dir)
    check_lint(first, args.source_dir)
    check_contents(first, args.archive)
    if args.install:
        check_install(first, args.work_dir, release_version(args.archive))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
