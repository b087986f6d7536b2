# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The Windows Installer package of a Windows release archive, through its whole life under
Wine's msiexec, in a prefix of its own, as a deployer meets it: a silent install, the
files where they belong, the installed qor-call.exe --check, a host loading the installed DLL
by its path, the entries in the Start menu and in Windows' list of programs, a repair by
installing again, an upgrade to a later release, the refusal of a downgrade, the PATH feature
on and off, and an INSTALLDIR whose name leaves ASCII. With --other, instead: the 64-bit and
the 32-bit package side by side, each checked. After every removal the prefix's files and
registry are as they were before the first install.

The prefix is made from the build's own (--base), whose Wine files it links rather than
copies, and it goes once every check has held: a failed run leaves it to look into.

Usage: check_msi.py WORK_DIR ARCHIVE SOURCE_DIR --wine WINE --wineserver WINESERVER
                    --winearch win64|win32 --loader LOADER [--base PREFIX]
                    [--other OTHER_ARCHIVE]
"""
import os
import pwd
import re
import shutil
import sys
import time
import zipfile

from qortest import arguments, finish, must_run, require, run, skip
import qortest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "cmake"))
from wine_files import WINE_OWN  # noqa: E402

# What Wine's own start and Windows Installer's first use change in a prefix, which no
# package does: the devices' classes, which Wine's device setup rewrites as it starts, and the
# empty folders and keys where Windows Installer keeps its records.
WINE_OWN_KEYS = re.compile(r"^System\\\\CurrentControlSet\\\\Control\\\\Class\\\\")
INSTALLER_OWN = re.compile(
    r"^(F drive_c/windows/Installer"
    r"|K system\.reg Software\\\\Classes\\\\Installer\\\\(Features|Products|UpgradeCodes)"
    r"|K system\.reg Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Installer\\\\"
    r"(UpgradeCodes|UserData\\\\S-1-5-18\\\\(Components|Products)))$")
ENVIRONMENT_KEY = "System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment"
# A folder name that no ANSI code page holds whole.
ODD_FOLDER = "qor Prüfstand Ελλάδα 日本"
# A 1603 (fatal error) as a Linux exit status.
FATAL = 1603 % 256


def check(ok, what, output=""):
    return qortest.check(ok, what, output, quiet=True)


class Prefix:
    """A fresh Wine prefix, driven through the project's launcher."""

    def __init__(self, args, path):
        self.path = path
        self.launcher = [os.path.join(args.source_dir, "cmake", "wine-run"), args.wine,
                         args.wineserver, path]
        self.environment = dict(os.environ, WINEARCH=args.winearch, LC_ALL="C.UTF-8")
        self.environment.pop("QOR_WINE_DISPLAY", None)
        shutil.rmtree(path, ignore_errors=True)
        if args.base:
            made_from(args.base, path)
        self.start()

    def start(self):
        """A server that stays up until stop(): every program of the test meets the same one,
        never one that is just ending, which a program can meet between short-lived ones."""
        must_run(self.launcher + ["--init"], env=self.environment, timeout=300)

    def stop(self):
        must_run(self.launcher + ["--stop"], env=self.environment)

    def run(self, *command, timeout=180):
        # Wine's console programs write in the OEM code page, whatever the locale: a folder
        # name beyond ASCII in what they print is no UTF-8.
        return run(self.launcher + list(command), env=self.environment, timeout=timeout,
                   errors="replace")

    def msiexec(self, work, log, *arguments):
        """msiexec with a verbose log; the finished program and the log's text."""
        log_path = os.path.join(work, log)
        done = self.run("msiexec", *arguments, "/qn", "/l*v", windows_path(log_path))
        try:
            with open(log_path, "rb") as file:
                data = file.read()
        except FileNotFoundError:
            return done, ""
        return done, data.decode("utf-16" if data[:2] == b"\xff\xfe" else "utf-8", "replace")

    def drive(self, windows):
        """The Linux path of a C: path."""
        return os.path.join(self.path, "drive_c", *windows[3:].split("\\"))

    def snapshot(self):
        """Every file and folder of drive C:, and every registry key and value, as lines: the
        server writes the registry's files as it ends, and a new one starts after."""
        self.stop()
        lines = set()
        for folder, folders, files in os.walk(os.path.join(self.path, "drive_c")):
            for name in folders + files:
                lines.add("F " + os.path.relpath(os.path.join(folder, name), self.path))
        for hive in ("system.reg", "user.reg", "userdef.reg"):
            key = None
            with open(os.path.join(self.path, hive), encoding="utf-8", errors="replace") as file:
                for line in file:
                    line = line.rstrip("\n")
                    started = re.match(r"^\[(.*)\](?: \d+)?$", line)
                    if started:
                        key = started[1]
                        lines.add("K %s %s" % (hive, key))
                    elif key and line and not line.startswith("#") and \
                            not WINE_OWN_KEYS.match(key):
                        if key == ENVIRONMENT_KEY and line.startswith('"PATH"='):
                            # Wine leaves the separator of a removed part behind, where
                            # Windows removes it with the part: an empty entry is no entry.
                            line = re.sub(r";+(?=\"$)|(?<=:\");+", "", re.sub(r";;+", ";", line))
                        lines.add("V %s %s %s" % (hive, key, line))
        self.start()
        return lines

    def system_path(self):
        done = self.run("reg", "query", "HKLM\\" + ENVIRONMENT_KEY.replace("\\\\", "\\"),
                        "/v", "PATH")
        return done.stdout


def made_from(base, path):
    """A prefix made as a copy of `base`, of the same Wine, with Wine's own files linked: a
    prefix's own start (wineboot) takes half a minute under load, and each copy of Wine's files
    more than a gigabyte. The base's server keeps running for the tests that use it; a file that
    goes while the copy is made was one of theirs, not Wine's."""
    for folder, folders, files in os.walk(base):
        relative = os.path.relpath(folder, base)
        target = os.path.normpath(os.path.join(path, relative))
        os.makedirs(target, exist_ok=True)
        for name in folders + files:
            source = os.path.join(folder, name)
            inside = os.path.normpath(os.path.join(relative, name))
            try:
                if os.path.islink(source):
                    os.symlink(os.readlink(source), os.path.join(target, name))
                elif name in files and WINE_OWN.search(name) and \
                        inside.startswith(os.path.join("drive_c", "windows", "")):
                    # Wine's own files, which nothing writes once the prefix is made.
                    os.link(source, os.path.join(target, name))
                elif name in files:
                    shutil.copy2(source, os.path.join(target, name))
            except FileNotFoundError:
                pass
        # The links of folders (dosdevices' drives) are made above, never walked.
        folders[:] = [name for name in folders if not os.path.islink(os.path.join(folder, name))]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def archive_files(archive):
    with zipfile.ZipFile(archive) as source:
        return {info.filename.split("/", 1)[1]: source.read(info)
                for info in source.infolist() if not info.is_dir()}


def repacked(archive, version, work):
    """The archive as the same files of a later release, VERSION."""
    match = re.match(r"qor-([0-9.]+)-(windows-[a-z0-9]+)\.zip$", os.path.basename(archive))
    old_top, new_top = "qor-%s-%s/" % (match[1], match[2]), "qor-%s-%s/" % (version, match[2])
    target = os.path.join(work, "qor-%s-%s.zip" % (version, match[2]))
    with zipfile.ZipFile(archive) as source, zipfile.ZipFile(target, "w") as out:
        for info in source.infolist():
            data = source.read(info)
            info.filename = new_top + info.filename[len(old_top):]
            out.writestr(info, data)
    return target


def make_package(args, archive, out):
    """The package of an archive, made with the release's own tool."""
    done = must_run([sys.executable, os.path.join(args.source_dir, "packaging", "msi.py"),
                     archive, out], timeout=300)
    return done.strip().splitlines()[-1]


def installed_as(prefix, folder, files):
    """What differs between the files under a C: folder and the archive's files."""
    root = prefix.drive(folder)
    found = {}
    for place, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(place, name), "rb") as file:
                found[os.path.relpath(os.path.join(place, name), root)] = file.read()
    return (["missing: " + p for p in sorted(set(files) - set(found))] +
            ["not the archive's: " + p for p in sorted(set(found) - set(files))] +
            ["changed: " + p for p in sorted(set(files) & set(found)) if files[p] != found[p]])


def succeeded(done, log):
    """A run that exited 0 and whose log ends its INSTALL action with success (Wine's log has
    no closing status line of Windows' kind, only the action's return value: 1 for success,
    3 for a fatal error)."""
    ended = re.findall(r"Action ended [^:]*:\d\d(?::\d\d)?: INSTALL\. Return value (\d+)\.", log)
    return done.returncode == 0 and ended and ended[-1] == "1"


def listed_programs(prefix):
    """Windows' list of programs: each entry's values, by its display name."""
    entries = {}
    for view in ("/reg:64", "/reg:32"):
        done = prefix.run("reg", "query",
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s",
                          view)
        if done.returncode != 0:
            entries["reg query %s failed (exit %d)" % (view, done.returncode)] = {
                "said": done.stdout[-500:]}
        for block in re.split(r"\r?\n(?=HKEY_)", done.stdout):
            values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)[ \t\r]*$", block,
                                     re.M))
            if values.get("DisplayName", "").startswith("qor"):
                entries[values["DisplayName"]] = values
    return entries


def check_held(prefix, folder, what):
    start = time.monotonic()
    done = prefix.run(folder + "\\bin\\qor-call.exe", "--check", timeout=300)
    # How it ended, for a run that ends with nothing to show (seen once under a heavy load).
    ended = "exit status %d after %.2f s" % (done.returncode, time.monotonic() - start)
    return check(done.returncode == 0 and re.search(r"^All \d+ checks held", done.stdout, re.M),
                 "the installed qor-call.exe --check holds %s" % what,
                 ended + "\n" + done.stdout[-1500:])


class Machine:
    """What the cases share: one prefix, the packages, and what the prefix held before."""

    def __init__(self, args, work):
        self.args, self.work = args, work
        self.package = make_package(args, args.archive, os.path.join(work, "package"))
        self.msi = windows_path(self.package)
        self.bits = "64" if args.archive.endswith("-windows-x64.zip") else "32"
        self.name = "qor (%s-bit)" % self.bits
        self.files = archive_files(args.archive)
        self.version = re.match(r"qor-([0-9.]+)-", os.path.basename(args.archive))[1]
        # A 32-bit package on 32-bit Windows installs into Program Files, as a 64-bit one does.
        self.folder = "C:\\Program Files\\qor"
        self.prefix = Prefix(args, os.path.join(work, "prefix"))
        self.before = self.prefix.snapshot()

    def msiexec(self, log, *arguments):
        return self.prefix.msiexec(self.work, log, *arguments)

    def removed(self, what):
        after = self.prefix.snapshot()
        left = sorted(line for line in after - self.before if not INSTALLER_OWN.match(line))
        gone = sorted(self.before - after)
        return check(not left and not gone, "the removal %s leaves the prefix as it was" % what,
                     "\n".join(["left: " + line for line in left][:40] +
                               ["gone: " + line for line in gone][:40]))


def described(m):
    listed = must_run(["msiinfo", "suminfo", m.package])
    check(all(s in listed for s in ("qor %s for %s-bit Windows" % (m.version, m.bits),
                                    "The qor developers", "MIT licence", "https://")),
          "the summary information names the product, version, publisher, licence and address",
          listed)
    # Deployers look the UpgradeCode up in the releases guide, for their detection rules.
    code = re.search(r"^UpgradeCode\t(\S+)",
                     must_run(["msiinfo", "export", m.package, "Property"]), re.M)
    with open(os.path.join(m.args.source_dir, "docs", "releases.md"), encoding="utf-8") as file:
        guide = file.read()
    check(code and re.search(r"`%s`\s+for %s-bit" % (re.escape(code[1]), m.bits), guide),
          "the releases guide gives the package's UpgradeCode, %s" % (code[1] if code else None))


def installed(m):
    done, log = m.msiexec("install.log", "/i", m.msi)
    require(succeeded(done, log), "a silent install (/qn) succeeds, by its exit status and log",
            "exit %d\n%s" % (done.returncode, log[-2000:]), quiet=True)
    differences = installed_as(m.prefix, m.folder, m.files)
    check(not differences, "every file of the archive is in %s, byte for byte" % m.folder,
          "\n".join(differences))
    check(m.folder + "\\bin" not in m.prefix.system_path(),
          "without the Path feature, the system's PATH does not name bin", m.prefix.system_path())


def checked(m):
    check_held(m.prefix, m.folder, "")


def hosted(m):
    done = m.prefix.run(m.args.loader, m.folder + "\\bin\\qor.dll")
    check(done.returncode == 0, "a host loads the installed DLL by its path and calls it",
          done.stdout)


def listed(m):
    # Wine puts a per-machine shortcut in the user's Programs folder, where Windows puts it in
    # the one of all users.
    user = pwd.getpwuid(os.getuid()).pw_name
    shortcuts = [os.path.join(m.prefix.path, "drive_c", where, "Microsoft", "Windows",
                              "Start Menu", "Programs", "Check %s.lnk" % m.name)
                 for where in ("ProgramData", os.path.join("users", user, "AppData", "Roaming"))]
    check(any(os.path.exists(s) for s in shortcuts), "the Start menu has Check %s" % m.name)
    entry = listed_programs(m.prefix).get(m.name, {})
    check(entry.get("DisplayVersion") == m.version and
          entry.get("Publisher") == "The qor developers" and
          entry.get("URLInfoAbout", "").startswith("https://") and
          "MIT licence" in entry.get("Comments", ""),
          "Windows' list of programs shows %s, its version, publisher, address and licence"
          % m.name, repr(entry))


def repaired(m):
    dll = m.prefix.drive(m.folder + "\\bin\\qor.dll")
    os.remove(dll)
    done, log = m.msiexec("repair.log", "/i", m.msi)
    check(succeeded(done, log) and os.path.exists(dll) and "REINSTALL = ALL" in log and
          not installed_as(m.prefix, m.folder, m.files),
          "installing the same version again repairs it: the deleted DLL is back",
          "exit %d\n%s" % (done.returncode, log[-1500:]))


def upgraded(m):
    m.later = re.sub(r"\d+$", lambda n: str(int(n[0]) + 1), m.version)
    m.msi_later = windows_path(make_package(m.args, repacked(m.args.archive, m.later, m.work),
                                            os.path.join(m.work, "later")))
    done, log = m.msiexec("upgrade.log", "/i", m.msi_later)
    programs = listed_programs(m.prefix)
    check(succeeded(done, log) and programs.get(m.name, {}).get("DisplayVersion") == m.later and
          list(programs) == [m.name] and not installed_as(m.prefix, m.folder, m.files),
          "qor %s replaces %s: one %s, of the later version, with every file" %
          (m.later, m.version, m.name), "exit %d\n%r" % (done.returncode, programs))


def refused(m):
    # Windows shows the launch condition's words and logs them; Wine fails the same way, with
    # 1603, but neither shows nor logs them, so the words are read from the package.
    done, log = m.msiexec("downgrade.log", "/i", m.msi)
    conditions = must_run(["msiinfo", "export", m.package, "LaunchCondition"])
    programs = listed_programs(m.prefix)
    check(done.returncode == FATAL and re.search(r"LaunchConditions\. Return value [^1]", log) and
          re.search(r"^NOT WIX_DOWNGRADE_DETECTED\tA newer version of %s is already installed\."
                    % re.escape(m.name), conditions, re.M) and
          programs.get(m.name, {}).get("DisplayVersion") == m.later,
          "qor %s refuses to install over %s (exit 1603), saying why, and leaves it" %
          (m.version, m.later), "exit %d\n%r\n%s\n%s" % (done.returncode, programs, conditions,
                                                             log[-600:]))


def removed(m):
    done, log = m.msiexec("remove.log", "/x", m.msi_later)
    check(succeeded(done, log), "msiexec /x removes it", log[-1500:])
    m.removed("of an upgraded install")


def on_path(m):
    done, log = m.msiexec("path.log", "/i", m.msi, "ADDLOCAL=ALL")
    check(succeeded(done, log) and m.folder + "\\bin\\" in m.prefix.system_path(),
          "with ADDLOCAL=ALL, the Path feature puts bin on the system's PATH",
          m.prefix.system_path())
    m.msiexec("path-remove.log", "/x", m.msi)
    m.removed("of the Path feature")


def elsewhere(m):
    odd = "C:\\%s" % ODD_FOLDER
    done, log = m.msiexec("odd.log", "/i", m.msi, "INSTALLDIR=%s" % odd)
    differences = installed_as(m.prefix, odd, m.files)
    check(succeeded(done, log) and not differences,
          "INSTALLDIR=%s puts every file there" % odd, "\n".join(differences) + log[-1000:])
    check_held(m.prefix, odd, "there")
    os.remove(m.prefix.drive(odd + "\\bin\\qor.dll"))
    done, log = m.msiexec("odd-repair.log", "/i", m.msi)
    check(succeeded(done, log) and not installed_as(m.prefix, odd, m.files) and
          not os.path.exists(m.prefix.drive(m.folder)),
          "a repair puts the deleted DLL back there, not into %s" % m.folder, log[-1500:])
    m.msiexec("odd-remove.log", "/x", m.msi)
    m.removed("from that folder")


def side_by_side(m):
    other = make_package(m.args, m.args.other, os.path.join(m.work, "other"))
    folders = {"qor (64-bit)": ("C:\\Program Files\\qor", m.package, m.args.archive),
               "qor (32-bit)": ("C:\\Program Files (x86)\\qor", other, m.args.other)}
    for name, (folder, msi, archive) in folders.items():
        done, log = m.msiexec("%s.log" % name[5:7], "/i", windows_path(msi))
        differences = installed_as(m.prefix, folder, archive_files(archive))
        check(succeeded(done, log) and not differences, "%s installs into %s beside the other"
              % (name, folder), "\n".join(differences) + log[-1500:])
    check(set(listed_programs(m.prefix)) == set(folders),
          "Windows' list of programs shows both", repr(listed_programs(m.prefix)))
    for name, (folder, msi, _) in folders.items():
        check_held(m.prefix, folder, "for %s" % name)
    for name, (folder, msi, _) in folders.items():
        m.msiexec("%s-remove.log" % name[5:7], "/x", windows_path(msi))
    m.removed("of both")


# One package's life on one machine: each case in turn, on what the one before it left.
LIFE = [
    ("what the package says of itself", described),
    ("a silent install, and the files where they belong", installed),
    ("the installed qor-call.exe --check", checked),
    ("a host loading the installed DLL by its path", hosted),
    ("the Start menu and the list of programs", listed),
    ("a repair after a deleted DLL", repaired),
    ("an upgrade to a later release, made from the same files", upgraded),
    ("the refusal of the downgrade", refused),
    ("the removal", removed),
    ("the Path feature, on and off", on_path),
    ("an INSTALLDIR whose name leaves ASCII", elsewhere),
]
# With --other: the 64-bit and the 32-bit package on one 64-bit Windows, as on a station with
# both LabVIEWs.
BESIDE = [("both bitnesses side by side", side_by_side)]


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("source_dir", {}),
                     ("--wine", {"required": True}), ("--wineserver", {"required": True}),
                     ("--winearch", {"required": True}), ("--loader", {"required": True}),
                     ("--base", {"default": ""}), ("--other", {"default": ""}))
    for tool in ("wixl", "msibuild", "msiinfo"):
        if not shutil.which(tool):
            skip("%s is missing (script/bootstrap installs wixl and msitools)" % tool)
    if args.other and not os.path.exists(args.other):
        skip("the other bitness's archive is not there: this run did not build %s (script/test "
             "builds both)" % os.path.basename(args.other))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    machine = Machine(args, work)
    try:
        for what, case in BESIDE if args.other else LIFE:
            print("-- %s" % what)
            case(machine)
    finally:
        machine.prefix.stop()
    status = finish()
    if status == 0:
        shutil.rmtree(machine.prefix.path)
    return status


if __name__ == "__main__":
    sys.exit(main())
