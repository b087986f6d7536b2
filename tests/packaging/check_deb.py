# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Debian packages of a release archive twice, and checks them as Debian would: the
same bytes both times, lintian with no error and no warning, each package's files and
relations. With ROOT_DIR, it then installs the packages with dpkg into a clean Debian 12 root
made there by debootstrap (once, from the archive that apt is set up with, with curl and sshd
for the guides' lines; reached through a link of a plain name when ROOT_DIR's path holds a
space), never into the running system: qor-call --check passes in that root with no library
named, a C program builds against the installed packages through pkg-config and find_package
and runs there, and removing the packages leaves the root as it was. Then the README's line
for downloaded packages installs them with apt in a Debian 11 root (ROOT_DIR-11, made the same
way), whose glibc 2.31 is above their floor but below Debian 12's, and qor-call --check passes
there too. Last, the checking guide's loop over the stations runs as written, each station the
Debian 12 root behind an sshd of the check's own.

Usage: check_deb.py WORK_DIR ARCHIVE LINK_RECORD SOURCE_DIR C_COMPILER PKG_CONFIG
                    [--foreign DIR] [--root ROOT_DIR]
Exits 77 (skipped) when a tool that it needs is missing, or the root cannot be made here.
"""
import filecmp
import glob
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

import guides
from qortest import (arguments, check, finish, library_named, must_run, release_version, require,
                     run, skip)


def make_packages(source_dir, archive, record, out_dir, foreign):
    shutil.rmtree(out_dir, ignore_errors=True)
    command = [sys.executable, os.path.join(source_dir, "packaging", "deb.py"), archive, record,
               out_dir]
    return sorted(must_run(command + ([foreign] if foreign else [])).splitlines())


def contents(deb):
    return sorted(re.sub(r"^.* \./", "/", line).split(" -> ")[0]
                  for line in must_run(["dpkg-deb", "-c", deb]).splitlines()
                       if not line.startswith("d"))


def mirror():
    """The Debian archive that apt is set up with: its first deb URI."""
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")) + \
            ["/etc/apt/sources.list"]:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as file:
            text = file.read()
        match = re.search(r"^URIs:\s*(\S+/debian)\s*$", text, re.M) or \
            re.search(r"^deb\s+(?:\[[^]]*\]\s+)?(\S+/debian)\s+bookworm", text, re.M)
        if match:
            return match[1]
    return "http://deb.debian.org/debian"


def tree(root):
    """Every path of the root but the package manager's own records and caches."""
    skipped = ("var/lib/dpkg", "var/log", "var/cache", "etc/ld.so.cache", "tmp", "proc")
    listing = set()
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative.startswith(skipped):
            folders[:] = []
            continue
        for name in folders + files:
            listing.add(os.path.normpath(os.path.join(relative, name)))
    return listing


# Where the links to roots of other names lie: a folder of root's own, since a link that
# anyone could plant would aim root's chroot anywhere.
LINKS = "/var/cache/qor-tests"


def plain_path(root):
    """A path to the root that debootstrap's scripts take whole: they split a path at its
    spaces ("Failure trying to run: chroot"). A root whose path is plain is its own; any other
    is reached through a link, named for the root's path, in LINKS."""
    if re.fullmatch(r"[A-Za-z0-9_./+-]+", root):
        return root
    os.makedirs(LINKS, mode=0o700, exist_ok=True)
    link = os.path.join(LINKS, "debian-root-" + hashlib.sha256(root.encode()).hexdigest()[:16])
    if not (os.path.islink(link) and os.readlink(link) == root):
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(root, link)
    return link


def make_root(root, suite="bookworm"):
    """None when the root is there, made from Debian's archive, else why it is not."""
    real = root
    root = plain_path(real)
    # curl, for the README's lines that add the repository, and sshd, for the checking guide's
    # stations; a root made before them is made again.
    if all(os.path.exists(os.path.join(root, *p)) for p in (("usr", "bin", "curl"),
                                                            ("usr", "sbin", "sshd"))):
        return root, None
    shutil.rmtree(real, ignore_errors=True)
    os.makedirs(real)
    made = subprocess.run(["debootstrap", "--variant=minbase",
                           "--include=curl,ca-certificates,openssh-server", suite, root, mirror()],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          check=False)
    if made.returncode == 0:
        return root, None
    # debootstrap says the cause in its log, which goes with the half-made root.
    log = os.path.join(real, "debootstrap", "debootstrap.log")
    said = made.stdout.strip()
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as file:
            said += "\n" + "\n".join(file.read().strip().split("\n")[-15:])
    shutil.rmtree(real, ignore_errors=True)
    return root, "debootstrap exited %d:\n%s" % (made.returncode, said[-3000:] or "(it said nothing)")


def copy_in(root, packages):
    """The packages copied into the root's /tmp/qor-packages; their paths there."""
    inside = os.path.join(root, "tmp", "qor-packages")
    shutil.rmtree(inside, ignore_errors=True)
    os.makedirs(inside)
    for package in packages:
        shutil.copy(package, inside)
    return ["/tmp/qor-packages/" + os.path.basename(p) for p in packages]


def check_in_root(root, where, more=None):
    """qor-call --check with no library named holds in the root, with /proc mounted there,
    and so does `more`, a function of the root, when given."""
    proc = os.path.join(root, "proc")
    mounted = subprocess.run(["mount", "-t", "proc", "proc", proc], capture_output=True,
                             check=False).returncode == 0
    try:
        report = subprocess.run(["chroot", root, "qor-call", "--check"], capture_output=True,
                                text=True, timeout=300, check=False)
        require(report.returncode == 0 and "checks held" in report.stdout,
                "qor-call --check with no library named, in %s: " % where +
                (report.stdout.strip().splitlines() or ["(nothing)"])[-1], report.stderr)
        # It names the file that the loader found, as a user must know which one it checked.
        path, release = library_named(report.stdout)
        check(path is not None and re.match(r"/usr/lib/\S+/libqor\.so\.\S+$", path) is not None
              and os.path.isfile(os.path.join(root, path[1:])) and
              re.match(r"the library of .*, as released$", release or "") is not None,
              "it names the installed library that it checked, as released: %s" % path,
              report.stdout[:900])
        if more:
            more(root)
    finally:
        if mounted:
            subprocess.run(["umount", proc], check=False)


def install(root, packages, source_dir, work_dir, c_compiler, pkg_config):
    for tool in ("debootstrap", "chroot"):
        if not shutil.which(tool):
            skip("installing into a Debian root needs %s (script/bootstrap installs it)" % tool)
    if os.geteuid() != 0:
        skip("installing into a Debian root needs root, for chroot")
    root, why = make_root(root)
    if why:
        skip("debootstrap could not make a Debian root at %s: %s" % (root, why))
    names = [os.path.basename(p).split("_")[0] for p in packages]
    # A run that stopped half-way left its packages behind.
    subprocess.run(["chroot", root, "dpkg", "--purge"] + names, capture_output=True, check=False)
    before = tree(root)
    must_run(["chroot", root, "dpkg", "-i"] + copy_in(root, packages))
    require(True, "dpkg -i in a clean Debian 12 root: " + ", ".join(names))

    def call(root):
        answer = must_run(["chroot", root, "qor-call", "wait=5"])
        path, release = library_named(answer)
        check(re.search(r"^Result=5  \(", answer, re.M) is not None and path is not None and
              path.startswith("/usr/lib/") and os.path.isfile(os.path.join(root, path[1:])) and
              re.match(r"the library of .*, as released$", release or "") is not None,
              "qor-call wait=5 answers, naming the installed library that it called, as "
              "released: %s" % path, answer)
    check_in_root(root, "the root", call)
    must_run(["cmake", "-DROOT=" + root, "-DWORK_DIR=" + os.path.join(root, "tmp", "qor-consumer"),
              "-DSOURCE_DIR=" + source_dir, "-DC_COMPILER=" + c_compiler, "-DPKG_CONFIG=" + pkg_config,
              "-P", os.path.join(source_dir, "tests", "packaging", "check_install.cmake")])
    require(True, "a C program built against the root's packages with find_package and with "
            "pkg-config runs there")
    shutil.rmtree(os.path.join(root, "tmp", "qor-consumer"), ignore_errors=True)
    shutil.rmtree(os.path.join(root, "tmp", "qor-packages"), ignore_errors=True)
    must_run(["chroot", root, "dpkg", "--purge"] + names)
    left = sorted(tree(root) - before)
    require(not left, "dpkg --purge leaves no file of the packages" +
            ("" if not left else ": " + ", ".join(left[:20])))


def install_older(root, packages, source_dir):
    """The packages in a Debian 11 root (glibc 2.31), installed by the README's line for the
    downloaded packages: their floor is glibc 2.17, and there qor-call's check holds."""
    root, why = make_root(root, "bullseye")
    if why:
        skip("debootstrap could not make a Debian 11 root at %s: %s" % (root, why))
    names = [os.path.basename(p).split("_")[0] for p in packages]
    subprocess.run(["chroot", root, "dpkg", "--purge"] + names, capture_output=True, check=False)
    copy_in(root, packages)
    code, where = guides.step(source_dir, "apt", "files")
    installed = in_root(root, "/tmp/qor-packages", guides.script(code, "apt"))
    require(installed.returncode == 0, "%s installs the packages in a Debian 11 root" % where,
            installed.stdout + installed.stderr)
    check_in_root(root, "the Debian 11 root")
    must_run(["chroot", root, "dpkg", "--purge"] + names)
    shutil.rmtree(os.path.join(root, "tmp", "qor-packages"), ignore_errors=True)


def in_root(root, folder, script, timeout=300):
    """A guide's script run as root in the Debian root, from the folder, with a reader's
    answers on its standard input."""
    return subprocess.run(["chroot", root, "sh", "-c", 'cd "$0" && eval "$1"', folder, script],
                          input=guides.answers(), capture_output=True, text=True,
                          timeout=timeout, check=False,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def check_stations(root, archive, source_dir, work_dir):
    """The checking guide's loop over the stations, as written, where every station is the
    Debian 12 root: an sshd there lets in admin with a key of the check's own, and the archive
    is unpacked at /usr/local/qor. Each station's report is a JSON document whose summary says
    that the library works, and the loop says exit 0 for each."""
    root = make_root(root)[0]
    scratch = os.path.join(work_dir, "stations")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    key = os.path.join(scratch, "key")
    must_run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
    installed = os.path.join(root, "usr", "local", "qor")
    shutil.rmtree(installed, ignore_errors=True)
    must_run(["tar", "-xzf", archive, "-C", scratch])
    shutil.move(glob.glob(os.path.join(scratch, "qor-*"))[0], installed)
    if subprocess.run(["chroot", root, "id", "admin"], capture_output=True,
                      check=False).returncode != 0:
        # A password of '*' lets in by key alone: useradd's '!' locks the account.
        must_run(["chroot", root, "useradd", "--create-home", "--password", "*", "admin"])
    with open(key + ".pub", encoding="utf-8") as file:
        public_key = file.read()
    must_run(["chroot", root, "sh", "-c", 'mkdir -p -m 700 /home/admin/.ssh /run/sshd && '
              'cat > /home/admin/.ssh/authorized_keys && chown -R admin: /home/admin/.ssh && '
              'ssh-keygen -A'], input=public_key)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with open(os.path.join(scratch, "ssh_config"), "w", encoding="utf-8") as file:
        # Quoted: the folder's name may hold spaces, and ssh's options end at one.
        file.write('Host *\n  HostName 127.0.0.1\n  Port %d\n  IdentityFile "%s"\n'
                   '  UserKnownHostsFile "%s"\n  StrictHostKeyChecking accept-new\n'
                   '  BatchMode yes\n' % (port, key, os.path.join(scratch, "known_hosts")))
    proc = os.path.join(root, "proc")
    mounted = subprocess.run(["mount", "-t", "proc", "proc", proc], capture_output=True,
                             check=False).returncode == 0
    sshd = subprocess.Popen(["chroot", root, "/usr/sbin/sshd", "-D", "-e", "-p", str(port),
                             "-o", "ListenAddress=127.0.0.1", "-o", "UsePAM=no",
                             "-o", "PasswordAuthentication=no"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    hosts = []
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and sshd.poll() is None:
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.1)
        code, where = guides.step(source_dir, "stations", "collect")
        folder = os.path.join(scratch, "collector")
        os.makedirs(folder)
        done = run(["sh", "-c", guides.script(code, "stations", ssh_config=os.path.join(
            scratch, "ssh_config"))], cwd=folder)
        hosts = re.findall(r"^(\S+): exit 0$", done.stdout, re.M)
        works = []
        for host in hosts:
            with open(os.path.join(folder, "checks", host + ".json"), encoding="utf-8") as file:
                works.append(json.load(file)["summary"]["works"] is True)
        check(done.returncode == 0 and len(hosts) > 1 and all(works),
              "%s: the loop collects a report from each station, which says that the library "
              "works there: %s" % (where, ", ".join(hosts)), done.stdout)
    finally:
        sshd.terminate()
        said = sshd.communicate(timeout=30)[0]
        if mounted:
            subprocess.run(["umount", proc], check=False)
        shutil.rmtree(installed, ignore_errors=True)
        subprocess.run(["chroot", root, "userdel", "--remove", "admin"], capture_output=True,
                       check=False)
    if not hosts:
        print("    sshd said:\n" + said)


def made_twice(work_dir, archive, record, source_dir, foreign):
    """The packages, made twice from the archive: the same bytes both times; lintian finds
    neither error nor warning."""
    first = make_packages(source_dir, archive, record, os.path.join(work_dir, "first"), foreign)
    second = make_packages(source_dir, archive, record, os.path.join(work_dir, "second"), foreign)
    names = [os.path.basename(p) for p in first]
    require(names == [os.path.basename(p) for p in second] and
            all(filecmp.cmp(a, b, shallow=False) for a, b in zip(first, second)),
            "the same archive gives the same packages: " + ", ".join(names))

    lint = subprocess.run(["lintian", "--tag-display-limit", "0", "--fail-on", "error,warning",
                           "-I"] + first, capture_output=True, text=True, check=False)
    print(lint.stdout + "".join(line + "\n" for line in lint.stderr.splitlines()
                                if "root privileges" not in line), end="")
    require(lint.returncode == 0, "lintian reports no error and no warning")
    return first


def check_contents(first, version):
    """Each package's files and relations."""
    by_name = {os.path.basename(p).split("_")[0]: p for p in first}
    architecture = must_run(["dpkg-deb", "-f", first[0], "Architecture"]).strip()
    multiarch = must_run(["dpkg-architecture", "-a" + architecture, "-f",
                          "-qDEB_HOST_MULTIARCH"]).strip()
    lib = "/usr/lib/" + multiarch
    expected = {
        "libqor1": [lib + "/libqor.so.1", lib + "/libqor.so." + version,
                    "/usr/share/doc/libqor1/changelog.Debian.gz",
                    "/usr/share/doc/libqor1/changelog.gz",
                    "/usr/share/doc/libqor1/copyright", "/usr/share/lintian/overrides/libqor1"],
        "libqor-dev": ["/usr/include/qor.h", lib + "/cmake/qor/qorConfig.cmake",
                       lib + "/cmake/qor/qorConfigVersion.cmake", lib + "/libqor.so",
                       lib + "/pkgconfig/qor.pc", "/usr/share/doc/libqor-dev/changelog.Debian.gz",
                       "/usr/share/doc/libqor-dev/changelog.gz",
                       "/usr/share/doc/libqor-dev/copyright",
                       "/usr/share/lintian/overrides/libqor-dev"],
        "qor-call": ["/usr/bin/qor-call", "/usr/share/doc/qor-call/changelog.Debian.gz",
                     "/usr/share/doc/qor-call/changelog.gz",
                     "/usr/share/doc/qor-call/copyright", "/usr/share/lintian/overrides/qor-call",
                     "/usr/share/man/man1/qor-call.1.gz",
                     "/usr/share/qor/qor-check-report-1.schema.json",
                     "/usr/share/qor/qor-check-report.schema.json"],
    }
    require(sorted(by_name) == sorted(expected), "the packages: " + ", ".join(sorted(by_name)))
    for name, files in expected.items():
        got = contents(by_name[name])
        require(got == sorted(files), "%s holds %s" % (name, ", ".join(got)))
        fields = must_run(["dpkg-deb", "-f", by_name[name], "Depends", "Multi-Arch"]).strip()
        print("  " + fields.replace("\n", "; "))
    depends = must_run(["dpkg-deb", "-f", by_name["libqor-dev"], "Depends"]).strip()
    require(re.match(r"libqor1 \(= 1\.0\.0-1\)$", depends) is not None,
            "libqor-dev depends on libqor1 of its own version")
    depends = must_run(["dpkg-deb", "-f", by_name["libqor1"], "Depends"]).strip()
    require(re.search(r"libc6 \(>= 2\.17\)", depends) is not None,
            "libqor1's lower bound on libc6 is the library's floor, from the target's symbols")
    # A program that any architecture's packages may depend on, as Debian's tools expect.
    require(must_run(["dpkg-deb", "-f", by_name["qor-call"], "Multi-Arch"]).strip() == "foreign",
            "qor-call is Multi-Arch: foreign")
    depends = must_run(["dpkg-deb", "-f", by_name["qor-call"], "Depends"]).strip()
    require(re.match(r"libqor1 \(>= 1\.0\.0\), libc6 \(>= 2\.17\)$", depends) is not None,
            "qor-call depends on the library that it loads, and on libc6 of its floor, 2.17: "
            + depends)
    return by_name, lib


def check_binaries(by_name, lib, work_dir, archive, version):
    """The archive's binaries, byte for byte: nothing stripped a second time."""
    unpacked = os.path.join(work_dir, "unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
    must_run(["tar", "-xzf", archive, "-C", unpacked])
    top = glob.glob(os.path.join(unpacked, "qor-*"))[0]
    library = "libqor.so." + version
    for name, inside, outside in (("libqor1", "." + lib + "/" + library, "lib/" + library),
                                  ("qor-call", "./usr/bin/qor-call",
                                   "bin/" + os.path.basename(glob.glob(
                                       os.path.join(top, "bin", "qor-call-*"))[0]))):
        data = subprocess.run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$0" | tar -xO "$1"',
                               by_name[name], inside], capture_output=True, check=True).stdout
        with open(os.path.join(top, outside), "rb") as file:
            require(data == file.read(), "%s holds %s as the archive has it" % (name, outside))


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("record", {}),
                     ("source_dir", {}), ("c_compiler", {}), ("pkg_config", {}),
                     ("--foreign", {"default": ""}), ("--root", {"default": ""}))
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg-gensymbols", "lintian"):
        if not shutil.which(tool):
            skip("%s is missing (script/bootstrap installs it)" % tool)
    first = made_twice(args.work_dir, args.archive, args.record, args.source_dir, args.foreign)
    version = release_version(args.archive)
    by_name, lib = check_contents(first, version)
    check_binaries(by_name, lib, args.work_dir, args.archive, version)
    if args.root:
        install(args.root, first, args.source_dir, args.work_dir, args.c_compiler,
                args.pkg_config)
        install_older(args.root + "-11", first, args.source_dir)
        check_stations(args.root, args.archive, args.source_dir, args.work_dir)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
