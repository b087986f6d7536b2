# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the release's apt and dnf repositories from the packages in a folder, as static
folders that any web server serves, or a file: URL reads:

  OUT_DIR/apt   the Debian packages in pool/main/q/qor/, and dists/stable/ with their index
                for each architecture among them (apt-ftparchive's Packages and Release)
  OUT_DIR/rpm   the RPM packages, with createrepo_c's repodata/

The same packages give the same bytes: every date is the newest package's build time, and
so is every entry's time, but for the indexes of a signed repository. A web server gives a
file's time as its Last-Modified, and apt asks for an index only if it changed since the time
it holds: the indexes and their signatures take the time they were signed, so that a second
release of the same packages (a new revision, or a new signature) is always seen as newer.

With QOR_SIGN_OPENPGP_KEY (a key in gpg's keyring, GNUPGHOME's or the user's; its fingerprint
is best), both are signed with it: apt's Release as InRelease and Release.gpg, dnf's
repomd.xml as repomd.xml.asc. Its public key lies beside them as
OUT_DIR/qor-archive-keyring.asc, a file that apt's signed-by= and dnf's gpgkey= both take.
Without it, nothing is signed, and apt reads the repository only when told to trust it.

Usage: repo.py PACKAGES_DIR OUT_DIR
"""
import email.utils
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import gzip_bytes, run  # noqa: E402

SUITE = "stable"
KEYRING = "qor-archive-keyring.asc"
# Only SHA-256: apt has refused MD5 and SHA-1 alone since 1.2, and needs nothing more.
DIGESTS = ["-o", "APT::FTPArchive::MD5=false", "-o", "APT::FTPArchive::SHA1=false",
           "-o", "APT::FTPArchive::SHA512=false"]


def built_at(package):
    """When the package was built: an RPM's build time, the newest entry of a .deb's files."""
    if package.endswith(".rpm"):
        return int(run("repo.py", ["rpm", "-qp", "--nosignature", "--qf", "%{BUILDTIME}",
                                   package], None))
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True,
                          check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return max(member.mtime for member in tar.getmembers())


def sign(key, path, clear_to=None):
    """A detached, armoured signature beside path (path.gpg for apt's Release, path.asc
    otherwise), or a clear-signed copy at clear_to."""
    command = ["gpg", "--batch", "--yes", "--quiet", "--local-user", key,
               "--digest-algo", "SHA512"]
    if clear_to:
        command += ["--clearsign", "--output", clear_to, path]
    else:
        suffix = ".gpg" if os.path.basename(path) == "Release" else ".asc"
        command += ["--armor", "--detach-sign", "--output", path + suffix, path]
    run("repo.py", command, None)


def apt_repository(debs, out, epoch, key):
    pool = os.path.join(out, "pool", "main", "q", "qor")
    os.makedirs(pool)
    for deb in debs:
        shutil.copy(deb, pool)
    architectures = sorted({os.path.basename(deb)[:-len(".deb")].rsplit("_", 1)[1]
                            for deb in debs})
    dists = os.path.join(out, "dists", SUITE)
    for architecture in architectures:
        index = os.path.join(dists, "main", "binary-" + architecture)
        os.makedirs(index)
        packages = run("repo.py", ["apt-ftparchive", "--arch", architecture] + DIGESTS +
                       ["packages", "pool"], out).encode()
        with open(os.path.join(index, "Packages"), "wb") as file:
            file.write(packages)
        with open(os.path.join(index, "Packages.gz"), "wb") as file:
            file.write(gzip_bytes(packages, epoch))
    fields = {"Origin": "qor", "Label": "qor", "Suite": SUITE, "Codename": SUITE,
              "Date": email.utils.formatdate(epoch, usegmt=True),
              "Architectures": " ".join(architectures), "Components": "main",
              "Description": "qor, the library that makes the calling thread wait"}
    options = []
    for name, value in fields.items():
        options += ["-o", "APT::FTPArchive::Release::%s=%s" % (name, value)]
    release = run("repo.py", ["apt-ftparchive"] + options + DIGESTS + ["release", "."], dists)
    with open(os.path.join(dists, "Release"), "w", encoding="utf-8") as file:
        file.write(release)
    if key:
        sign(key, os.path.join(dists, "Release"))
        sign(key, os.path.join(dists, "Release"), clear_to=os.path.join(dists, "InRelease"))


def rpm_repository(rpms, out, epoch, key):
    os.makedirs(out)
    for rpm in rpms:
        shutil.copy(rpm, out)
        # createrepo_c records each file's time.
        os.utime(os.path.join(out, os.path.basename(rpm)), (epoch, epoch))
    run("repo.py", ["createrepo_c", "--quiet", "--no-database", "--workers", "1",
                    "--general-compress-type", "gz", "--revision", str(epoch),
                    "--set-timestamp-to-revision", out], None)
    if key:
        sign(key, os.path.join(out, "repodata", "repomd.xml"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    packages_dir, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    debs = sorted(glob.glob(os.path.join(packages_dir, "*.deb")))
    rpms = sorted(glob.glob(os.path.join(packages_dir, "*.rpm")))
    if not debs and not rpms:
        sys.exit("repo.py: %s holds no .deb and no .rpm" % packages_dir)
    key = os.environ.get("QOR_SIGN_OPENPGP_KEY", "")
    epoch = max(built_at(package) for package in debs + rpms)
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    if debs:
        apt_repository(debs, os.path.join(out_dir, "apt"), epoch, key)
    if rpms:
        rpm_repository(rpms, os.path.join(out_dir, "rpm"), epoch, key)
    if key:
        keyring = run("repo.py", ["gpg", "--batch", "--armor", "--export-options",
                                  "export-minimal", "--export", key], None)
        if "BEGIN PGP PUBLIC KEY BLOCK" not in keyring:
            sys.exit("repo.py: gpg exported no public key for %s" % key)
        with open(os.path.join(out_dir, KEYRING), "w", encoding="utf-8") as file:
            file.write(keyring)
    # Every entry the packages' time, so that a copy of the folder is the same copy; a signed
    # repository's indexes the time of their signing (see above).
    signed = int(time.time())
    for folder, folders, files in os.walk(out_dir):
        inside = os.path.relpath(folder, out_dir).replace(os.sep, "/") + "/"
        indexes = key and re.match(r"(apt/dists|rpm/repodata)/", inside)
        for name in folders + files:
            when = signed if indexes or (key and name in ("dists", "repodata")) else epoch
            os.utime(os.path.join(folder, name), (when, when))
    os.utime(out_dir, (epoch, epoch))
    print(out_dir)


if __name__ == "__main__":
    main()
