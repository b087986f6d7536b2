# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The release's apt and dnf repositories, made by packaging/repo.py from the Debian and RPM
packages of a release archive, and used as a user does.

Unsigned, the same packages give the same folders, byte for byte. Signed with a key that the
check makes (and a second, foreign one), as script/package --sign signs them:
- dnf, in an empty --installroot, with gpgcheck and repo_gpgcheck, verifies the metadata,
  lists qor and qor-devel with their requires, and downloads them, and rpm -K finds their own
  signatures good with the release's key;
- with ROOT_DIR (the Debian 12 root that deb_test makes, and ROOT_DIR-11, its Debian 11 one),
  the README's lines run as written in each root (tests/support/guides.py's states "apt" and
  "dnf" say where, and what stands in for what): they add the repository from a web server on
  127.0.0.1 as a release's host serves it and install libqor1 and qor-call, and qor-call
  --check passes there; from a second release of the same commit at a higher revision, made
  later, apt update asks for what changed since the first, as it does of any server, and the
  README's upgrade takes the new packages; its lines for taking qor away leave nothing of it;
  the dnf lines run in a mount namespace, as far as a Debian machine takes them;
- a package index changed after signing, and a repository signed by the foreign key, are each
  refused by apt update and by dnf, and nothing gets installed.

Usage: check_repo.py WORK_DIR ARCHIVE LINK_RECORD SOURCE_DIR [--root ROOT_DIR]
Exits 77 (skipped) when a tool that it needs is missing, or the Debian roots cannot be made
here.
"""
import email.utils
import filecmp
import functools
import glob
import gzip
import http.server
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

import guides
from check_deb import check_in_root, in_root, make_root
from qortest import (arguments, check, failures, finish, must_run, release_version, require,
                     skip)

NAMES = ["libqor1", "libqor-dev", "qor-call"]
KEYRING = "qor-archive-keyring.asc"
SUITE = "stable"


def tool(source_dir, name, *args, environment=None):
    return must_run([sys.executable, os.path.join(source_dir, "packaging", name)] + list(args),
                    env=environment)


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder as a static web server does, with Last-Modified and If-Modified-Since,
    and keeps what it answered."""

    answered = []

    def log_request(self, code="-", size="-"):
        self.answered.append("%s %s" % (code, self.path))

    def log_message(self, *_):
        pass


def web_server(folder):
    """A web server on 127.0.0.1 for the folder: the running server."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def end_agents(*folders):
    """Ends the gpg-agent of each keyring under the folders: gpg starts one for a keyring on
    its first use, which outlives it, and so do dnf's key checks, one for each repository."""
    for folder in folders:
        rings = [folder] + glob.glob(os.path.join(folder, "**", "pubring"), recursive=True)
        for ring in rings:
            if os.path.isdir(ring):
                subprocess.run(["gpgconf", "--homedir", ring, "--kill", "all"],
                               capture_output=True, check=False)


def make_key(home, name):
    """A key without passphrase in a keyring of its own: its fingerprint."""
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home, mode=0o700)
    environment = dict(os.environ, GNUPGHOME=home)
    must_run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
              "%s <%s@qor.test>" % (name, name.replace(" ", "-")), "rsa3072", "sign", "never"],
             env=environment)
    listing = must_run(["gpg", "--batch", "--with-colons", "--list-keys"], env=environment)
    return dict(environment, QOR_SIGN_OPENPGP_KEY=re.search(r"^fpr:+([0-9A-F]+):", listing,
                                                            re.M)[1])


def same_trees(first, second):
    names = sorted(os.path.relpath(os.path.join(folder, name), first)
                   for folder, _, files in os.walk(first) for name in files)
    others = sorted(os.path.relpath(os.path.join(folder, name), second)
                    for folder, _, files in os.walk(second) for name in files)
    return names == others and all(filecmp.cmp(os.path.join(first, name),
                                               os.path.join(second, name), shallow=False)
                                   for name in names)


def built_at(deb):
    """The newest time of a Debian package's files."""
    tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True)
    with tarfile.open(fileobj=io.BytesIO(tree.stdout)) as tar:
        return max(member.mtime for member in tar.getmembers())


def bumped(debs, out_dir, version):
    """The Debian packages again at revision 2: a second release of the same commit, as apt
    sees it, whose files keep the commit's time."""
    os.makedirs(out_dir)
    for deb in debs:
        epoch = built_at(deb)
        unpacked = os.path.join(out_dir, "unpacked")
        must_run(["dpkg-deb", "-R", deb, unpacked])
        control = os.path.join(unpacked, "DEBIAN", "control")
        with open(control, encoding="utf-8") as file:
            text = file.read().replace(version + "-1", version + "-2")
        with open(control, "w", encoding="utf-8") as file:
            file.write(text)
        for folder, folders, files in os.walk(unpacked):
            for name in folders + files:
                os.utime(os.path.join(folder, name), (epoch, epoch), follow_symlinks=False)
        bumped_deb = os.path.join(out_dir, os.path.basename(deb).replace(
            "_%s-1_" % version, "_%s-2_" % version))
        must_run(["dpkg-deb", "--root-owner-group", "-b", unpacked, bumped_deb],
                 env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        require(built_at(bumped_deb) == epoch, "%s keeps the commit's time, as a second release "
                "of the same commit does" % os.path.basename(bumped_deb), quiet=True)
        shutil.rmtree(unpacked)


def regzip(path, change):
    with gzip.open(path, "rb") as file:
        data = change(file.read())
    with gzip.open(path, "wb") as file:
        file.write(data)


def dated_by_packages(repository, epoch):
    """apt's Release gives the packages' time, never the clock's: two runs a second apart
    would otherwise differ."""
    release = os.path.join(repository, "apt", "dists", SUITE, "Release")
    with open(release, encoding="utf-8") as file:
        date = re.search(r"^Date: (.*)$", file.read(), re.M)
    wanted = email.utils.formatdate(epoch, usegmt=True)
    check(date is not None and date[1] == wanted,
          "Release is dated by its packages (%s)" % wanted, date[0] if date else "no Date field")


def dated_when_signed(repository, signing, epoch):
    """A signed repository's indexes, apt's and dnf's alike, take the time of their signing,
    which began at `signing`, so that a client that holds the last release's sees them change;
    every other file keeps its packages' time, `epoch`."""
    wrong = []
    for path in glob.glob(repository + "/**", recursive=True):
        inside = os.path.relpath(path, repository).replace(os.sep, "/")
        if inside in (".", KEYRING):
            continue
        index = re.match(r"(apt/dists|rpm/repodata)(/|$)", inside) is not None
        when = os.stat(path).st_mtime
        if (when < int(signing)) if index else (when != epoch):
            wrong.append("%s: %s" % (inside, time.strftime("%Y-%m-%d %H:%M:%S",
                                                           time.gmtime(when))))
    check(not wrong, "the signed indexes of apt and dnf are dated by their signing, the rest by "
          "their packages", "\n".join(sorted(wrong)))


def signed_as_read(repository, environment):
    """The signatures are the files that apt and dnf read, each one the key's: InRelease,
    which apt reads first; Release.gpg, for the Release that it falls back to; repomd.xml.asc,
    which dnf's repo_gpgcheck reads. apt and dnf alone would pass a repository that lacks the
    first or names the second otherwise, as long as one of apt's two is right."""
    wanted = ["apt/dists/%s/InRelease" % SUITE, "apt/dists/%s/Release.gpg" % SUITE,
              "rpm/repodata/repomd.xml.asc"]
    found = sorted(os.path.relpath(p, repository).replace(os.sep, "/")
                   for p in glob.glob(repository + "/**", recursive=True)
                   if re.search(r"(InRelease|\.gpg|\.asc)$", p)
                   and os.path.basename(p) != KEYRING)
    check(found == sorted(wanted), "the signed repository has exactly %s" % ", ".join(wanted),
          ", ".join(found))
    for signature in wanted:
        path = os.path.join(repository, signature)
        if not os.path.exists(path):
            continue
        command = ["gpg", "--batch", "--verify", path]
        if not signature.endswith("InRelease"):
            command.append(path[:-len(".gpg" if path.endswith(".gpg") else ".asc")])
        done = subprocess.run(command, capture_output=True, text=True, env=environment,
                              check=False)
        check(done.returncode == 0, "%s is a good signature of the release's key" % signature,
              done.stderr)


def tampered(signed, out_dir):
    """The signed repositories with their package indexes changed after signing."""
    shutil.copytree(signed, out_dir, symlinks=True)
    for index in glob.glob(os.path.join(out_dir, "apt", "dists", "*", "main", "*", "Packages")):
        with open(index, "rb") as file:
            data = file.read().replace(b"Priority: optional", b"Priority: required")
        with open(index, "wb") as file:
            file.write(data)
        regzip(index + ".gz", lambda data: data.replace(b"optional", b"required"))
    for primary in glob.glob(os.path.join(out_dir, "rpm", "repodata", "*-primary.xml.gz")):
        regzip(primary, lambda data: data.replace(b"<summary>", b"<summary>A "))
    return out_dir


def check_dnf(work_dir, repositories, bad, version):
    """dnf reads the good repository as a user's .repo file says, and refuses the bad ones."""

    # dnf's own folders in a plain place: reposdir is a list too, split at spaces.
    plain = tempfile.mkdtemp(prefix="qor-dnf-")

    def dnf(name, repository, *command):
        folder = os.path.join(plain, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "root"))
        os.makedirs(os.path.join(folder, "repos"))
        with open(os.path.join(folder, "dnf.conf"), "w", encoding="utf-8") as file:
            file.write("[main]\nreposdir=%s/repos\ncachedir=%s/cache\n" % (folder, folder))
        # As URLs: baseurl is a list, split at spaces, which the folder's name may hold.
        with open(os.path.join(folder, "repos", "qor.repo"), "w", encoding="utf-8") as file:
            file.write("[qor]\nname=qor\nbaseurl=%s\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s\n"
                       % (pathlib.Path(repository, "rpm").as_uri(),
                          pathlib.Path(repositories["signed"], KEYRING).as_uri()))
        try:
            return subprocess.run(["dnf", "-y", "--quiet", "--installroot",
                                   os.path.join(folder, "root"), "--config",
                                   os.path.join(folder, "dnf.conf"), "--releasever", "1",
                                   "--disableplugin", "*", "--enableplugin", "download"] +
                                  list(command), capture_output=True, text=True, check=False,
                                  timeout=120)
        finally:
            end_agents(folder)

    try:
        check_dnf_in(work_dir, repositories, bad, dnf, version)
    finally:
        shutil.rmtree(plain, ignore_errors=True)


def check_dnf_in(work_dir, repositories, bad, dnf, version):
    def said(done):
        return done.stdout + done.stderr

    done = dnf("signed", repositories["signed"], "makecache")
    require(done.returncode == 0, "dnf verifies the signed repository's metadata with the "
            "release's key (repo_gpgcheck)", said(done))
    for name, needs in (("qor", "libc.so.6(GLIBC_2.17)(64bit)"),
                        ("qor-devel", "qor(x86-64) = %s-1" % version)):
        done = dnf("signed", repositories["signed"], "repoquery", "--requires", name)
        check(done.returncode == 0 and needs in done.stdout.splitlines(),
              "dnf repoquery lists %s, which requires %s" % (name, needs), said(done))
    downloads = os.path.join(work_dir, "dnf-downloads")
    shutil.rmtree(downloads, ignore_errors=True)
    done = dnf("signed", repositories["signed"], "download", "--destdir", downloads, "qor",
               "qor-devel")
    got = sorted(glob.glob(os.path.join(downloads, "*.rpm")))
    require(done.returncode == 0 and len(got) == 2, "dnf downloads qor and qor-devel: " +
            ", ".join(os.path.basename(p) for p in got), said(done))
    database = os.path.join(work_dir, "rpmdb")
    shutil.rmtree(database, ignore_errors=True)
    os.makedirs(database)
    must_run(["rpmkeys", "--dbpath", database, "--import",
              os.path.join(repositories["signed"], KEYRING)])
    verdict = must_run(["rpmkeys", "--dbpath", database, "-K"] + got)
    check(verdict.count("digests signatures OK") == 2, "rpm -K finds each package's own "
          "signature good with the release's key", verdict)
    for name, (what, refusal) in bad.items():
        done = dnf(name, repositories[name], "makecache")
        listed = dnf(name, repositories[name], "repoquery", "qor")
        check(done.returncode != 0 and re.search(refusal, said(done)) is not None and
              "qor-" + version not in listed.stdout, "dnf refuses the repository %s" % what,
              said(done))


# The namespace of the dnf steps, as the states' table describes it: /etc and /var take no
# change out of it, /root (where rpm keeps its database on Debian) is the check's own, and
# /etc is as an RPM system's: with its folder of .repo files, and without the plugin that
# Debian's dnf turns on and RHEL's and Fedora's do not ship, which makes a repository of every
# package installed from a file.
NAMESPACE = """set -e
for d in etc var; do
  mkdir -p "$0/$d-upper" "$0/$d-work"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$0/$d-upper,workdir=$0/$d-work" "/$d"
done
mkdir -p "$0/root" /etc/yum.repos.d
if [ -e /etc/dnf/plugins/local.conf ]; then
  printf '[main]\nenabled = false\n' > /etc/dnf/plugins/local.conf
fi
mount --bind "$0/root" /root
cd "$1"
status=0
eval "$2" || status=$?
# dnf's key checks leave a gpg-agent for each repository's keyring.
for ring in /var/cache/dnf/*/pubring; do
  if [ -d "$ring" ]; then gpgconf --homedir "$ring" --kill all; fi
done
exit "$status"
"""
GLIBC = re.compile(r"nothing provides (\S+) needed by qor-")


def namespace_refused():
    """Why this machine gives a check no mount namespace with an overlay, or None."""
    probe = tempfile.mkdtemp(prefix="qor-namespace-")
    try:
        done = subprocess.run(["unshare", "--mount", "sh", "-c", 'mkdir "$0/u" "$0/w" && mount -t '
                               'overlay overlay -o "lowerdir=/etc,upperdir=$0/u,workdir=$0/w" /etc',
                               probe], capture_output=True, text=True, check=False)
        return None if done.returncode == 0 else done.stderr.strip() or "exit %d" % done.returncode
    finally:
        shutil.rmtree(probe, ignore_errors=True)


def check_dnf_guide(repositories, packages, source_dir, version):
    """The README's dnf lines, as far as a Debian machine takes them: dnf verifies the
    repository that rpm took the key of, and the package downloaded, and stops only where qor
    needs glibc, which no RPM package gives here; the lines that take qor away leave no .repo
    file."""
    # A plain path: the overlay's options are split at commas.
    scratch = tempfile.mkdtemp(prefix="qor-dnf-guide-")
    downloads = os.path.join(scratch, "downloads")
    os.makedirs(downloads)
    for rpm in glob.glob(os.path.join(packages, "*.rpm")):
        shutil.copy(rpm, downloads)
    served = os.path.join(scratch, "served")
    shutil.copytree(repositories["signed"], os.path.join(served, "qor", "repo"), symlinks=True)
    server = web_server(served)
    address = "http://127.0.0.1:%d" % server.server_address[1]

    def run(name):
        code, line = guides.step(source_dir, "dnf", name)
        done = subprocess.run(["unshare", "--mount", "sh", "-c", NAMESPACE, scratch, downloads,
                               guides.script(code, "dnf", address)], input=guides.answers(),
                              capture_output=True, text=True, timeout=120, check=False)
        return done, line, done.stdout + done.stderr

    try:
        for name in ("files", "add"):
            done, line, said = run(name)
            missing = GLIBC.findall(said)
            others = [m for m in missing if not re.match(
                r"(libc\.so\.6|ld-linux-x86-64\.so\.2|libdl\.so\.2|libpthread\.so\.0|"
                r"rtld)\b", m)]
            check(done.returncode != 0 and "libc.so.6(GLIBC_2.17)(64bit)" in missing and
                  not others, "%s: dnf takes qor-%s-1 and stops only at what glibc gives, "
                  "which no RPM package gives a Debian machine%s" % (
                      line, version, ": also " + ", ".join(others) if others else ""), said)
        repo_file = os.path.join(scratch, "etc-upper", "yum.repos.d", "qor.repo")
        check(os.path.exists(repo_file), "the dnf lines write /etc/yum.repos.d/qor.repo",
              quiet=True)
        done, line, said = run("remove")
        check(done.returncode == 0 and not os.path.exists(repo_file),
              "%s: dnf has nothing of qor to remove here, and the .repo file goes" % line, said)
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(scratch, ignore_errors=True)


def check_apt(root, where, repositories, bad, version, source_dir):
    """In the Debian root, the README's lines add the repository, and then apt refuses the bad
    repositories, installs from the signed one and upgrades from the second release; the
    README's lines for taking qor away leave nothing of it."""
    lists = os.path.join(root, "var", "lib", "apt", "lists")
    sources = os.path.join(root, "etc", "apt", "sources.list.d", "qor.list")
    keyring = os.path.join(root, "etc", "apt", "keyrings", KEYRING)
    served = os.path.join(root, "srv", "qor")
    os.makedirs(served, exist_ok=True)
    server = web_server(served)
    address = "http://127.0.0.1:%d" % server.server_address[1]

    def run(name):
        code, line = guides.step(source_dir, "apt", name)
        done = in_root(root, "/root", guides.script(code, "apt", address))
        return done, "in %s, %s" % (where, line), done.stdout + done.stderr

    def forget():
        for entry in glob.glob(os.path.join(lists, "127.0.0.1*")):
            os.remove(entry)
        for path in [sources, keyring]:
            if os.path.exists(path):
                os.remove(path)
        # Debian 11's apt has no keyrings folder: the README's lines must make it each time.
        folder = os.path.dirname(keyring)
        owned = subprocess.run(["chroot", root, "dpkg", "-S", "/etc/apt/keyrings"],
                               capture_output=True, check=False).returncode == 0
        if os.path.isdir(folder) and not owned and not os.listdir(folder):
            os.rmdir(folder)

    def serve(name):
        # A copy keeps each file's time, which the server gives as its Last-Modified. The key
        # beside it is the release's: a repository signed by another is not the release's.
        shutil.rmtree(served, ignore_errors=True)
        folder = os.path.join(served, "qor", "repo")
        shutil.copytree(repositories[name], folder, symlinks=True)
        shutil.copy2(os.path.join(repositories["signed"], KEYRING), folder)

    def installed():
        listed = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f",
                                 "${db:Status-Status} ${Package} ${Version}\n"] + NAMES,
                                capture_output=True, text=True, check=False).stdout
        return [line for line in listed.splitlines() if line.startswith("installed ")]

    subprocess.run(["chroot", root, "dpkg", "--purge"] + NAMES, capture_output=True, check=False)
    forget()
    try:
        for name, (what, refusal) in bad.items():
            serve(name)
            done, line, said = run("add")
            check(done.returncode != 0 and re.search(refusal, said) is not None and
                  not installed(), "%s: apt update refuses the repository %s, and nothing is "
                  "installed" % (line, what), said)
            forget()
        serve("signed")
        done, line, said = run("add")
        require(done.returncode == 0 and installed() == [
            "installed libqor1 %s-1" % version, "installed qor-call %s-1" % version],
            "%s: apt reads the signed repository and installs libqor1 and qor-call from it"
            % line, said)
        require(os.stat(os.path.dirname(keyring)).st_mode & 0o777 == 0o755,
                "%s: the keyring's folder is readable by apt's own user" % line, quiet=True)
        check_in_root(root, where)
        # The second release replaces the first on the server, and apt, which keeps what it
        # read of the first, asks only for what changed since.
        serve("second")
        del Handler.answered[:]
        done, line, said = run("upgrade")
        now = installed()
        check(done.returncode == 0 and now == [
            "installed libqor1 %s-2" % version, "installed qor-call %s-2" % version],
            "%s: apt update over HTTP sees the second release, and apt upgrade takes it: %s"
            % (line, "; ".join(now)), "the server answered: %s\n%s" % (
                ", ".join(Handler.answered), said))
        done, line, said = run("remove")
        left = [os.path.relpath(p, root) for p in [sources, keyring] +
                glob.glob(os.path.join(lists, "127.0.0.1*")) if os.path.exists(p)]
        check(done.returncode == 0 and not installed() and not left,
              "%s: the lines that take qor away leave no package, source, key or list of it%s"
              % (line, ": " + ", ".join(left) if left else ""), said)
    finally:
        server.shutdown()
        server.server_close()
        subprocess.run(["chroot", root, "dpkg", "--purge"] + NAMES, capture_output=True,
                       check=False)
        shutil.rmtree(served, ignore_errors=True)
        forget()


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("record", {}),
                     ("source_dir", {}), ("--root", {"default": ""}))
    for needed in ("dpkg-deb", "rpmbuild", "rpmsign", "rpmkeys", "apt-ftparchive",
                   "createrepo_c", "gpg", "dnf"):
        if not shutil.which(needed):
            skip("%s is missing (script/bootstrap installs it)" % needed)
    version = release_version(args.archive)
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    packages = os.path.join(work, "packages")
    tool(args.source_dir, "deb.py", args.archive, args.record, packages)
    tool(args.source_dir, "rpm.py", args.archive, packages)

    first, second = os.path.join(work, "unsigned-1"), os.path.join(work, "unsigned-2")
    tool(args.source_dir, "repo.py", packages, first)
    tool(args.source_dir, "repo.py", packages, second)
    require(same_trees(first, second), "the same packages give the same repositories, byte "
            "for byte")
    unsigned = sorted(os.path.relpath(p, first) for p in glob.glob(first + "/**", recursive=True)
                      if re.search(r"(InRelease|\.gpg|\.asc)$", p))
    check(not unsigned, "without a key, nothing claims to be signed", ", ".join(unsigned))
    dated_by_packages(first, max(built_at(p) for p in glob.glob(os.path.join(packages, "*.deb"))))

    try:
        return signed_repositories(args, work, packages, version)
    finally:
        end_agents(os.path.join(work, "gnupg"), os.path.join(work, "gnupg-foreign"))


def signed_repositories(args, work, packages, version):
    """The repositories signed with the release's key and another, and apt and dnf on them."""
    release = make_key(os.path.join(work, "gnupg"), "qor release test")
    foreign = make_key(os.path.join(work, "gnupg-foreign"), "someone else")
    signed_packages = os.path.join(work, "signed-packages")
    tool(args.source_dir, "rpm.py", args.archive, signed_packages, environment=release)
    for deb in glob.glob(os.path.join(packages, "*.deb")):
        shutil.copy(deb, signed_packages)
    second_packages = os.path.join(work, "second-packages")
    bumped(sorted(glob.glob(os.path.join(packages, "*.deb"))), second_packages, version)
    repositories = {"signed": os.path.join(work, "signed"),
                    "second": os.path.join(work, "second"),
                    "foreign": os.path.join(work, "foreign")}
    signing = time.time()
    tool(args.source_dir, "repo.py", signed_packages, repositories["signed"],
         environment=release)
    signed_as_read(repositories["signed"], release)
    dated_when_signed(repositories["signed"], signing,
                      max(built_at(p) for p in glob.glob(os.path.join(signed_packages, "*.deb"))))
    # A real second release comes later than the first; a web server's times have seconds.
    signed_at = os.stat(os.path.join(repositories["signed"], "apt", "dists", SUITE,
                                     "InRelease")).st_mtime
    while time.time() < signed_at + 1:
        time.sleep(0.1)
    tool(args.source_dir, "repo.py", second_packages, repositories["second"],
         environment=release)
    tool(args.source_dir, "repo.py", packages, repositories["foreign"], environment=foreign)
    repositories["tampered"] = tampered(repositories["signed"], os.path.join(work, "tampered"))
    # Each bad repository, and what apt or dnf says when it refuses it for the right reason
    # (over HTTP, apt names an index that is not the signed one by its size when that differs;
    # dnf names it only as a file that it cannot download).
    bad = {"tampered": ("whose package index changed after signing",
                        r"Hash Sum mismatch|File has unexpected size|"
                        r"primary\.xml\.gz - Cannot download"),
           "foreign": ("signed by another key", r"NO_PUBKEY|Bad GPG signature")}
    check_dnf(work, repositories, bad, version)

    if args.root:
        if os.geteuid() != 0:
            skip("installing into a Debian root needs root, for chroot")
        refused = namespace_refused()
        if not refused:
            check_dnf_guide(repositories, signed_packages, args.source_dir, version)
        for path, suite, where in ((args.root, "bookworm", "the Debian 12 root"),
                                   (args.root + "-11", "bullseye", "the Debian 11 root")):
            root, why = make_root(path, suite)
            if why:
                skip("debootstrap could not make %s at %s: %s" % (where, root, why))
            check_apt(root, where, repositories, bad, version, args.source_dir)
        if refused and not failures():
            skip("the README's dnf lines need a mount namespace with overlays, which this machine "
                 "refuses (%s); all else held" % refused)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
