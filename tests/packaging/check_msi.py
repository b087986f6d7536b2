# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The Windows Installer package of a Windows release archive, through its whole life under
Wine's msiexec, in a fresh prefix of its own, as a deployer meets it: a silent install, the
files where they belong, the installed qor-call.exe --check, a host loading the installed DLL
by its path, the entries in the Start menu and in Windows' list of programs, a repair by
installing again, an upgrade to a later release, the refusal of a downgrade, the PATH feature
on and off, and an INSTALLDIR whose name leaves ASCII. With --other, instead: the 64-bit and
the 32-bit package side by side, each checked. After every removal the prefix's files and
registry are as they were before the first install.

Usage: check_msi.py WORK_DIR ARCHIVE SOURCE_DIR --wine WINE --wineserver WINESERVER
                    --winearch win64|win32 --loader LOADER [--other OTHER_ARCHIVE]
"""
import os
import pwd
import re
import shutil
import sys
import zipfile

from qortest import arguments, finish, must_run, require, run, skip
import qortest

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
        must_run(self.launcher + ["--init"], env=self.environment, timeout=300)

    def run(self, *command, timeout=180):
        return run(self.launcher + list(command), env=self.environment, timeout=timeout)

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
        """Every file and folder of drive C:, and every registry key and value, as lines."""
        must_run(self.launcher + ["--stop"], env=self.environment)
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
        return lines

    def system_path(self):
        done = self.run("reg", "query", "HKLM\\" + ENVIRONMENT_KEY.replace("\\\\", "\\"),
                        "/v", "PATH")
        return done.stdout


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
        for block in re.split(r"\r?\n(?=HKEY_)", done.stdout):
            values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)[ \t\r]*$", block,
                                     re.M))
            if values.get("DisplayName", "").startswith("qor"):
                entries[values["DisplayName"]] = values
    return entries


def check_held(prefix, folder, what):
    done = prefix.run(folder + "\\bin\\qor-call.exe", "--check", timeout=300)
    return check(done.returncode == 0 and re.search(r"^All \d+ checks held", done.stdout, re.M),
                 "the installed qor-call.exe --check holds %s" % what, done.stdout[-1500:])


def main():
    args = arguments(__doc__, ("work_dir", {}), ("archive", {}), ("source_dir", {}),
                     ("--wine", {"required": True}), ("--wineserver", {"required": True}),
                     ("--winearch", {"required": True}), ("--loader", {"required": True}),
                     ("--other", {"default": ""}))
    for tool in ("wixl", "msibuild", "msiinfo"):
        if not shutil.which(tool):
            skip("%s is missing (script/bootstrap installs wixl and msitools)" % tool)
    if args.other and not os.path.exists(args.other):
        skip("the other bitness's archive is not there: this run did not build %s (script/test "
             "builds both)" % os.path.basename(args.other))
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    package = make_package(args, args.archive, os.path.join(work, "package"))
    prefix = Prefix(args, os.path.join(work, "prefix"))
    before = prefix.snapshot()

    def removed(what):
        after = prefix.snapshot()
        left = sorted(line for line in after - before if not INSTALLER_OWN.match(line))
        gone = sorted(before - after)
        return check(not left and not gone, "the removal %s leaves the prefix as it was" % what,
                     "\n".join(["left: " + line for line in left][:40] +
                               ["gone: " + line for line in gone][:40]))

    if args.other:
        side_by_side(args, work, prefix, package, removed)
    else:
        life(args, work, prefix, package, removed)
    return finish()


def side_by_side(args, work, prefix, package, removed):
    """The 64-bit package and the 32-bit one on one 64-bit Windows, as on a station with both
    LabVIEWs."""
    other = make_package(args, args.other, os.path.join(work, "other"))
    folders = {"qor (64-bit)": ("C:\\Program Files\\qor", package, args.archive),
               "qor (32-bit)": ("C:\\Program Files (x86)\\qor", other, args.other)}
    for name, (folder, msi, archive) in folders.items():
        done, log = prefix.msiexec(work, "%s.log" % name[5:7], "/i", windows_path(msi))
        differences = installed_as(prefix, folder, archive_files(archive))
        check(succeeded(done, log) and not differences, "%s installs into %s beside the other"
              % (name, folder), "\n".join(differences) + log[-1500:])
    check(set(listed_programs(prefix)) == set(folders),
          "Windows' list of programs shows both", repr(listed_programs(prefix)))
    for name, (folder, msi, _) in folders.items():
        check_held(prefix, folder, "for %s" % name)
    for name, (folder, msi, _) in folders.items():
        prefix.msiexec(work, "%s-remove.log" % name[5:7], "/x", windows_path(msi))
    removed("of both")


def life(args, work, prefix, package, removed):
    """One package's life on one machine."""
    bits = "64" if args.archive.endswith("-windows-x64.zip") else "32"
    name = "qor (%s-bit)" % bits
    files = archive_files(args.archive)
    version = re.match(r"qor-([0-9.]+)-", os.path.basename(args.archive))[1]
    later = re.sub(r"\d+$", lambda m: str(int(m[0]) + 1), version)
    upgrade = make_package(args, repacked(args.archive, later, work), os.path.join(work, "later"))
    msi, msi_later = windows_path(package), windows_path(upgrade)
    listed = must_run(["msiinfo", "suminfo", package])
    check(all(s in listed for s in ("qor %s for %s-bit Windows" % (version, bits),
                                    "The qor developers", "MIT licence", "https://")),
          "the summary information names the product, version, publisher, licence and address",
          listed)
    # Deployers look the UpgradeCode up in the releases guide, for their detection rules.
    code = re.search(r"^UpgradeCode\t(\S+)", must_run(["msiinfo", "export", package, "Property"]),
                     re.M)
    with open(os.path.join(args.source_dir, "docs", "releases.md"), encoding="utf-8") as file:
        guide = file.read()
    check(code and re.search(r"`%s`\s+for %s-bit" % (re.escape(code[1]), bits), guide),
          "the releases guide gives the package's UpgradeCode, %s" % (code[1] if code else None))
    # A 32-bit package on 32-bit Windows installs into Program Files, as a 64-bit one does.
    folder = "C:\\Program Files\\qor"

    done, log = prefix.msiexec(work, "install.log", "/i", msi)
    require(succeeded(done, log), "a silent install (/qn) succeeds, by its exit status and log",
            "exit %d\n%s" % (done.returncode, log[-2000:]), quiet=True)
    differences = installed_as(prefix, folder, files)
    check(not differences, "every file of the archive is in %s, byte for byte" % folder,
          "\n".join(differences))
    check(folder + "\\bin" not in prefix.system_path(),
          "without the Path feature, the system's PATH does not name bin", prefix.system_path())
    check_held(prefix, folder, "")
    done = prefix.run(args.loader, folder + "\\bin\\qor.dll")
    check(done.returncode == 0, "a host loads the installed DLL by its path and calls it",
          done.stdout)
    # Wine puts a per-machine shortcut in the user's Programs folder, where Windows puts it in
    # the one of all users.
    user = pwd.getpwuid(os.getuid()).pw_name
    shortcuts = [os.path.join(prefix.path, "drive_c", where, "Microsoft", "Windows",
                              "Start Menu", "Programs", "Check %s.lnk" % name)
                 for where in ("ProgramData", os.path.join("users", user, "AppData", "Roaming"))]
    check(any(os.path.exists(s) for s in shortcuts), "the Start menu has Check %s" % name)
    entry = listed_programs(prefix).get(name, {})
    check(entry.get("DisplayVersion") == version and entry.get("Publisher") == "The qor developers"
          and entry.get("URLInfoAbout", "").startswith("https://")
          and "MIT licence" in entry.get("Comments", ""),
          "Windows' list of programs shows %s, its version, publisher, address and licence" % name,
          repr(entry))

    dll = prefix.drive(folder + "\\bin\\qor.dll")
    os.remove(dll)
    done, log = prefix.msiexec(work, "repair.log", "/i", msi)
    check(succeeded(done, log) and os.path.exists(dll) and "REINSTALL = ALL" in log and
          not installed_as(prefix, folder, files),
          "installing the same version again repairs it: the deleted DLL is back",
          "exit %d\n%s" % (done.returncode, log[-1500:]))

    done, log = prefix.msiexec(work, "upgrade.log", "/i", msi_later)
    programs = listed_programs(prefix)
    check(succeeded(done, log) and programs.get(name, {}).get("DisplayVersion") == later and
          list(programs) == [name] and not installed_as(prefix, folder, files),
          "qor %s replaces %s: one %s, of the later version, with every file" %
          (later, version, name), "exit %d\n%r" % (done.returncode, programs))
    # Windows shows the launch condition's words and logs them; Wine fails the same way, with
    # 1603, but neither shows nor logs them, so the words are read from the package.
    done, log = prefix.msiexec(work, "downgrade.log", "/i", msi)
    conditions = must_run(["msiinfo", "export", package, "LaunchCondition"])
    check(done.returncode == FATAL and re.search(r"LaunchConditions\. Return value [^1]", log) and
          re.search(r"^NOT WIX_DOWNGRADE_DETECTED\tA newer version of %s is already installed\."
                    % re.escape(name), conditions, re.M) and
          listed_programs(prefix).get(name, {}).get("DisplayVersion") == later,
          "qor %s refuses to install over %s (exit 1603), saying why, and leaves it" %
          (version, later), "exit %d\n%s\n%s" % (done.returncode, conditions, log[-1500:]))
    done, log = prefix.msiexec(work, "remove.log", "/x", msi_later)
    check(succeeded(done, log), "msiexec /x removes it", log[-1500:])
    removed("of an upgraded install")

    done, log = prefix.msiexec(work, "path.log", "/i", msi, "ADDLOCAL=ALL")
    check(succeeded(done, log) and folder + "\\bin\\" in prefix.system_path(),
          "with ADDLOCAL=ALL, the Path feature puts bin on the system's PATH",
          prefix.system_path())
    prefix.msiexec(work, "path-remove.log", "/x", msi)
    removed("of the Path feature")

    odd = "C:\\%s" % ODD_FOLDER
    done, log = prefix.msiexec(work, "odd.log", "/i", msi, "INSTALLDIR=%s" % odd)
    differences = installed_as(prefix, odd, files)
    check(succeeded(done, log) and not differences,
          "INSTALLDIR=%s puts every file there" % odd, "\n".join(differences) + log[-1000:])
    check_held(prefix, odd, "there")
    os.remove(prefix.drive(odd + "\\bin\\qor.dll"))
    done, log = prefix.msiexec(work, "odd-repair.log", "/i", msi)
    check(succeeded(done, log) and not installed_as(prefix, odd, files) and
          not os.path.exists(prefix.drive(folder)),
          "a repair puts the deleted DLL back there, not into %s" % folder, log[-1500:])
    prefix.msiexec(work, "odd-remove.log", "/x", msi)
    removed("from that folder")


if __name__ == "__main__":
    sys.exit(main())
