# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the RPM packages of a Linux release archive with rpmbuild and rpm/qor.rpm.in: qor
(the library and qor-call, with its manual page, the notices and the licence) and qor-devel
(the header, the link, the pkg-config file and the CMake package), from the archive's files
as they are.
Nothing is compiled and nothing stripped a second time; the dependencies come from RPM's own
generator, which reads the binaries. The same archive gives the same packages: the build time
is the archive's, the build host a fixed name.

With QOR_SIGN_OPENPGP_KEY (a key in gpg's keyring, GNUPGHOME's or the user's), each package is
signed with it (rpmsign --addsign), so that rpm -K and dnf's gpgcheck prove who made it
wherever it is copied.

Usage: rpm.py ARCHIVE OUT_DIR
"""
import glob
import os
import shutil
import sys
import tempfile
import time

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import SCHEMAS, Archive, lay_out, manual_page, put, run, set_times  # noqa: E402
from targets import TARGETS  # noqa: E402

ARCHITECTURES = {name: t.rpm for name, t in TARGETS.items() if t.rpm}
HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = ("LICENSE", "THIRD-PARTY-NOTICES", "README.md", "CHANGELOG.md", "CONTRIBUTING.md",
        "BUILD-INFO")


def main():
    archive_path, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qor-rpm-")
    try:
        archive = Archive(archive_path, work, "rpm.py")
        if archive.target not in ARCHITECTURES:
            sys.exit("rpm.py: no RPM architecture for %s" % archive.target)
        architecture = ARCHITECTURES[archive.target]
        staged = os.path.join(work, "staged")
        lay_out(archive, staged, staged, "usr/lib64", "../../..")
        # Shared libraries are executable in RPM's world.
        os.chmod(os.path.join(staged, "usr/lib64/libqor.so." + archive.version), 0o755)
        put(staged, "usr/bin/qor-call", archive.read("bin/qor-call-" + archive.target), 0o755)
        put(staged, "usr/share/man/man1/qor-call.1.gz", manual_page(archive))
        for schema in SCHEMAS:
            put(staged, "usr/share/qor/" + schema, archive.read("share/qor/" + schema))
        # The guides in the archive's layout, so that the README's links hold where it lies.
        guides = ["docs/" + name for name in
                  sorted(os.listdir(os.path.join(archive.tree, "share/doc/qor/docs")))]
        for name in DOCS + tuple(guides):
            put(staged, "usr/share/doc/qor/" + name, archive.read("share/doc/qor/" + name))
        set_times(staged, archive.epoch)

        with open(os.path.join(HERE, "rpm", "qor.rpm.in"), encoding="utf-8") as file:
            recipe = file.read()
        date = time.strftime("%a %b %d %Y", time.gmtime(archive.epoch))
        recipe = recipe.replace("@VERSION@", archive.version).replace("@MAJOR@", archive.major) \
            .replace("@STAGED@", staged).replace("@DATE@", date) \
            .replace("@HOMEPAGE@", archive.homepage).replace("@CONTACT@", archive.contact)
        recipe_path = os.path.join(work, "qor.rpmbuild")
        with open(recipe_path, "w", encoding="utf-8") as file:
            file.write(recipe)
        top = os.path.join(work, "top")
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(archive.epoch), LC_ALL="C")
        run("rpm.py", [
            "rpmbuild", "-bb", "--quiet", "--target", architecture + "-linux",
            "--define", "_topdir " + top,
            "--define", "_buildhost reproducible",
            "--define", "use_source_date_epoch_as_buildtime 1",
            "--define", "clamp_mtime_to_source_date_epoch 1",
            "--define", "_binary_payload w9.gzdio",
            "--define", "_binary_filedigest_algorithm 8",
            recipe_path], work, environment)
        key = os.environ.get("QOR_SIGN_OPENPGP_KEY", "")
        for built in sorted(glob.glob(os.path.join(top, "RPMS", "*", "*.rpm"))):
            if key:
                # Debian's rpm looks for a gpg2 that Debian no longer ships.
                run("rpm.py", ["rpmsign", "--addsign", "--define", "_gpg_name " + key,
                               "--define", "__gpg " + (shutil.which("gpg") or "gpg"), built],
                    work, environment)
            shutil.copy(built, out_dir)
            print(os.path.join(out_dir, os.path.basename(built)))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
