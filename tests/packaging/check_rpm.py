# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the RPM packages of a release archive twice, and checks them: the same bytes both
times, rpmlint with no error, each package's files, Provides and Requires, and their digests
(rpm -K). With --install (this machine's own target), it installs them with rpm --root into an
empty folder of its own (--nodeps, since the folder has no C library, and no scriptlets, since
it has no ldconfig), runs the installed qor-call on the installed library there, and removes
them again, which must leave no file.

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

# The checks' shared helpers lie beside them; no byte code is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import SKIP, check, run  # noqa: E402


def make_packages(source_dir, archive, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    return sorted(run([sys.executable, os.path.join(source_dir, "packaging", "rpm.py"), archive,
                       out_dir]).splitlines())


def main():
    arguments = sys.argv[1:]
    install = "--install" in arguments
    if install:
        arguments.remove("--install")
    work_dir, archive, source_dir = arguments
    for tool in ("rpmbuild", "rpmlint", "rpm"):
        if not shutil.which(tool):
            print("skipped: %s is missing (script/bootstrap installs it)" % tool)
            return SKIP

    first = make_packages(source_dir, archive, os.path.join(work_dir, "first"))
    second = make_packages(source_dir, archive, os.path.join(work_dir, "second"))
    names = [os.path.basename(p) for p in first]
    check(names == [os.path.basename(p) for p in second] and
          all(filecmp.cmp(a, b, shallow=False) for a, b in zip(first, second)),
          "the same archive gives the same packages: " + ", ".join(names))

    lint = subprocess.run(["rpmlint", "-c", os.path.join(source_dir, "packaging", "rpm",
                                                         "rpmlint.toml")] + first,
                          capture_output=True, text=True, check=False)
    print(lint.stdout, end="")
    check(lint.returncode == 0 and " 0 errors," in lint.stdout, "rpmlint reports no error")
    check(all("digests OK" in line for line in run(["rpm", "-K"] + first).splitlines()),
          "rpm -K: the digests hold")

    by_name = {run(["rpm", "-qp", "--qf", "%{NAME}", p]): p for p in first}
    check(sorted(by_name) == ["qor", "qor-devel"], "the packages: qor, qor-devel")
    # Every guide of the archive, in its layout.
    with tarfile.open(archive) as tar:
        guides = sorted("/usr/share/doc/qor/docs/" + os.path.basename(m.name) for m in tar
                        if re.search(r"/share/doc/qor/docs/[^/]+$", m.name))
    check(guides, "the archive has guides: " + ", ".join(guides))
    expected = {
        "qor": ["/usr/bin/qor-call", "/usr/lib64/libqor.so.1", "/usr/lib64/libqor.so.1.0.0",
                "/usr/share/doc/qor", "/usr/share/doc/qor/BUILD-INFO",
                "/usr/share/doc/qor/CHANGELOG.md", "/usr/share/doc/qor/CONTRIBUTING.md",
                "/usr/share/doc/qor/LICENSE", "/usr/share/doc/qor/README.md",
                "/usr/share/doc/qor/THIRD-PARTY-NOTICES", "/usr/share/doc/qor/docs"] + guides
        + ["/usr/share/man/man1/qor-call.1.gz"],
        "qor-devel": ["/usr/include/qor.h", "/usr/lib64/cmake/qor",
                      "/usr/lib64/cmake/qor/qorConfig.cmake",
                      "/usr/lib64/cmake/qor/qorConfigVersion.cmake", "/usr/lib64/libqor.so",
                      "/usr/lib64/pkgconfig/qor.pc"],
    }
    for name, files in expected.items():
        got = run(["rpm", "-qpl", by_name[name]]).split()
        check(got == files, "%s holds %s" % (name, ", ".join(got)))
    provides = run(["rpm", "-qp", "--provides", by_name["qor"]]).split("\n")
    check("libqor.so.1()(64bit)" in provides, "qor provides libqor.so.1()(64bit)")
    requires = run(["rpm", "-qp", "--requires", by_name["qor"]]).split("\n")
    glibc = [tuple(int(n) for n in re.match(r"libc\.so\.6\(GLIBC_([0-9.]+)\)", r)[1].split("."))
             for r in requires if r.startswith("libc.so.6(GLIBC_")]
    check(glibc and max(glibc) == (2, 17),
          "qor requires, by RPM's own generator, glibc's versions up to 2.17, the floor")
    devel = run(["rpm", "-qp", "--provides", by_name["qor-devel"]]).split("\n")
    check("pkgconfig(qor) = " + names[0].split("-")[1] in devel,
          "qor-devel provides pkgconfig(qor)")
    requires = run(["rpm", "-qp", "--requires", by_name["qor-devel"]]).split("\n")
    check(any(r.startswith("qor(") and r.endswith("= 1.0.0-1") for r in requires),
          "qor-devel requires qor of its own version and architecture")

    if install:
        root = os.path.join(work_dir, "root")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        run(["rpm", "--root", root, "--initdb"])
        run(["rpm", "--root", root, "-i", "--nodeps", "--noscripts"] + first)
        installed = run(["rpm", "--root", root, "-qa", "--qf", "%{NAME}\n"]).split()
        check(sorted(installed) == ["qor", "qor-devel"], "rpm --root installs qor and qor-devel")
        environment = dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "usr", "lib64"))
        call = run([os.path.join(root, "usr", "bin", "qor-call"), "wait=5"], env=environment)
        check(call.startswith("Result=5"), "the installed qor-call finds the installed library "
              "by its name: " + call.strip())
        run(["rpm", "--root", root, "-e", "--nodeps", "--noscripts", "qor-devel", "qor"])
        left = [path for path in glob.glob(os.path.join(root, "usr", "**"), recursive=True)
                if os.path.isfile(path) or os.path.islink(path)]
        check(not left, "rpm -e leaves no file" + ("" if not left else ": " + ", ".join(left)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
