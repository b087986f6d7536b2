# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Windows Installer package of a Windows release archive, qor-VERSION-TARGET.msi:
the archive's files, byte for byte (in a signed release, the signed DLL and program),
installed per machine into Program Files\\qor (Program Files (x86)\\qor for the 32-bit package
on 64-bit Windows) or into INSTALLDIR, with a Start-menu entry that checks the installed
library, and an optional feature, Path, that puts its bin folder on the system's PATH.

Each target has an UpgradeCode of its own, fixed for good, so that a newer version replaces an
older one, an older one refuses to install over a newer one, and the two bitnesses install
side by side. The product code follows from the target and the version, the package code from
the archive's bytes, and every time in the package is the archive's, so that the same archive
gives the same package. With a key in the environment (as for script/package) the package is
signed with Authenticode, and its detached signature, qor-VERSION-TARGET.msi.sig, lies beside
it: attached to the package made from the same archive elsewhere, it gives the signed one.

The package is written by wixl from WiX source made here; msibuild adds what wixl cannot
write (the PATH entry, and the older version's removal at its place).

Usage: msi.py ARCHIVE OUT_DIR
"""
import calendar
import hashlib
import os
import re
import shutil
import struct
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ElementTree

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import build_facts, read_archive, run  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The target's wixl architecture, Program Files folder, name in Windows' list of programs, and
# UpgradeCode. An UpgradeCode never changes: it is how Windows Installer knows a later release
# of the same product.
PLATFORMS = {
    "windows-x64": ("x64", "ProgramFiles64Folder", "qor (64-bit)",
                    "A340456A-E9AE-4C8E-897B-DC687CE7BB8D"),
    "windows-x86": ("x86", "ProgramFilesFolder", "qor (32-bit)",
                    "B75CB12D-EAA5-4C8C-88F7-80F3A83EEEDF"),
}

WIX = "http://schemas.microsoft.com/wix/2006/wi"
# Where the package keeps the one fact it needs again: the folder it was installed into. The
# 32-bit package's lies in the 32-bit view of the registry, apart from the 64-bit one's.
REGISTRY_KEY = "Software\\qor"

# Installing the same version again repairs it, as a deployer expects: Windows Installer
# itself only reconfigures an installed product, so the package asks for the reinstall of
# every feature, unless the command asks for something else.
REPAIR_SEQUENCE = 790  # before CostInitialize, which decides what is installed
REPAIR_CONDITION = ("Installed AND NOT REMOVE AND NOT REINSTALL AND NOT ADDLOCAL AND "
                    "NOT UPGRADINGPRODUCTCODE")


def identifier(prefix, path):
    """A Windows Installer identifier for a path of the archive, at most 72 characters."""
    plain = re.sub(r"[^A-Za-z0-9_.]", "_", path)
    if len(prefix) + len(plain) > 72:
        tag = uuid.uuid5(uuid.NAMESPACE_URL, path).hex[:8]
        plain = plain[-(72 - len(prefix) - len(tag) - 1):] + "_" + tag
    return prefix + plain


def wix_source(files, version, target, facts, source_dir):
    """The WiX source of the package, as an element tree."""
    arch, program_files, name, upgrade_code = PLATFORMS[target]
    namespace = uuid.UUID(upgrade_code)
    win64 = "yes" if arch == "x64" else "no"
    ElementTree.register_namespace("", WIX)

    def element(parent, tag, **attributes):
        return ElementTree.SubElement(parent, "{%s}%s" % (WIX, tag), attributes)

    root = ElementTree.Element("{%s}Wix" % WIX)
    product = element(root, "Product", Id=str(uuid.uuid5(namespace, "product " + version)).upper(),
                      Name=name, Language="1033", Version=version,
                      Manufacturer=facts["vendor"], UpgradeCode=upgrade_code)
    element(product, "Package", InstallerVersion="500", Compressed="yes",
            InstallScope="perMachine", Manufacturer=facts["vendor"],
            Description="qor %s for %s-bit Windows" % (version, "64" if win64 == "yes" else "32"),
            Keywords="qor, LabVIEW, Installer", Comments=facts["comments"])
    element(product, "MajorUpgrade", DowngradeErrorMessage=(
        "A newer version of %s is already installed. Remove it first to install this older "
        "one." % name))
    element(product, "Media", Id="1", Cabinet="qor.cab", EmbedCab="yes")
    for key, value in (("ARPURLINFOABOUT", facts["homepage"]), ("ARPHELPLINK", facts["homepage"]),
                       ("ARPCONTACT", facts["contact"]), ("ARPCOMMENTS", facts["comments"]),
                       ("ARPNOMODIFY", "1")):
        element(product, "Property", Id=key, Value=value)
    # The folder of an installed version, which a repair, a removal and an upgrade keep: the
    # Directory table alone would give them Program Files again after an install elsewhere.
    remembered = element(product, "Property", Id="INSTALLDIR")
    element(remembered, "RegistrySearch", Id="InstalledFolder", Root="HKLM", Key=REGISTRY_KEY,
            Name="InstallDir", Type="raw", Win64=win64)
    element(product, "CustomAction", Id="RepairWhenInstalled", Property="REINSTALL", Value="ALL")
    # By number: wixl places an action given Before= at random in one of the two sequences.
    for sequence in ("InstallUISequence", "InstallExecuteSequence"):
        element(element(product, sequence), "Custom", Action="RepairWhenInstalled",
                Sequence=str(REPAIR_SEQUENCE)).text = REPAIR_CONDITION

    top = element(product, "Directory", Id="TARGETDIR", Name="SourceDir")
    element(top, "Directory", Id="ProgramMenuFolder")
    folders = {"": element(element(top, "Directory", Id=program_files), "Directory",
                           Id="INSTALLDIR", Name="qor")}
    main = element(product, "Feature", Id="Main", Title=name, Level="1", Absent="disallow",
                   Description="The library, qor-call, the header, the import libraries and "
                   "the guides")
    for path in sorted(files):
        folder = os.path.dirname(path)
        for depth in range(1, folder.count("/") + 2):
            partial = "/".join(folder.split("/")[:depth])
            if partial not in folders:
                folders[partial] = element(folders[os.path.dirname(partial)], "Directory",
                                           Id=identifier("d_", partial),
                                           Name=os.path.basename(partial))
        component_id = identifier("c_", path)
        component = element(folders[folder], "Component", Id=component_id, Win64=win64,
                            Guid=str(uuid.uuid5(namespace, "component " + path)).upper())
        file_id = identifier("f_", path)
        element(component, "File", Id=file_id, Name=os.path.basename(path), KeyPath="yes",
                Source=os.path.join(source_dir, path))
        if path == "bin/qor-call.exe":
            # Started on its own, in a window of its own, qor-call checks the library beside
            # it and keeps the window open until Enter.
            element(component, "Shortcut", Id="CheckShortcut", Directory="ProgramMenuFolder",
                    Name="Check %s" % name, Target="[#%s]" % file_id,
                    WorkingDirectory=identifier("d_", "bin"),
                    Description="Checks the installed qor library on this machine")
        element(main, "ComponentRef", Id=component_id)
    # Windows Installer removes a component's own folder when it empties, but not always one
    # that holds only folders: each folder gets a component of its own that removes it with
    # the product (wixl takes a RemoveFolder's folder from its component).
    for partial in sorted(folders):
        guid = str(uuid.uuid5(namespace, "folder " + partial)).upper()
        component = element(folders[partial], "Component", Id=identifier("k_", partial or "."),
                            Win64=win64, Guid=guid)
        element(component, "CreateFolder")
        element(component, "RemoveFolder", Id=identifier("r_", partial or "."), On="uninstall")
        if not partial:
            element(component, "RegistryValue", Id="InstallDir", Root="HKLM", Key=REGISTRY_KEY,
                    Name="InstallDir", Type="string", Value="[INSTALLDIR]", KeyPath="yes")
        element(main, "ComponentRef", Id=component.get("Id"))
    path_feature = element(product, "Feature", Id="Path", Title="bin on the system's PATH",
                           Level="1000", Description="Puts the bin folder on the system's PATH")
    component = element(folders["bin"], "Component", Id="c_path", Win64=win64,
                        Guid=str(uuid.uuid5(namespace, "component PATH")).upper())
    element(component, "CreateFolder")
    element(path_feature, "ComponentRef", Id="c_path")
    return ElementTree.ElementTree(root)


# The system's PATH gets the bin folder appended ([~] stands for what it held), and loses it
# again when the feature or the product is removed (the leading "=-*": set, remove, system).
ENVIRONMENT_TABLE = """Environment\tName\tValue\tComponent_
s72\tl255\tL255\ts72
Environment\tEnvironment
PATH\t=-*PATH\t[~];[%s]\tc_path
""" % identifier("d_", "bin")


def complete(package, work):
    """What wixl leaves out: INSTALLDIR among the secure properties; the PATH entry, which it
    has no element for, with the actions that write and remove it; and the removal of an older version right after
    InstallValidate, before anything of the newer one is laid down, so that no file of either
    is judged against the other's (wixl ignores MajorUpgrade's Schedule). Then every action
    that the package depends on is checked at its place."""
    table = os.path.join(work, "Environment.idt")
    with open(table, "w", encoding="utf-8", newline="\r\n") as file:
        file.write(ENVIRONMENT_TABLE)
    run("msi.py", ["msibuild", package, "-i", table], work)
    # A property that a deployer sets reaches the install's elevated part only when it is
    # listed as secure, unless an administrator starts the install.
    properties = run("msi.py", ["msiinfo", "export", package, "Property"], work)
    secure = re.search(r"^SecureCustomProperties\t(.*?)\r?$", properties, re.M)
    if secure:
        query = ("UPDATE `Property` SET `Value` = 'INSTALLDIR;%s' "
                 "WHERE `Property` = 'SecureCustomProperties'" % secure[1])
    else:
        query = ("INSERT INTO `Property` (`Property`, `Value`) "
                 "VALUES ('SecureCustomProperties', 'INSTALLDIR')")
    run("msi.py", ["msibuild", package, "-q", query], work)
    sequence = "`InstallExecuteSequence`"
    for query in ("INSERT INTO %s (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
                  % sequence,
                  "INSERT INTO %s (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
                  % sequence,
                  "UPDATE %s SET `Sequence` = 1450 WHERE `Action` = 'RemoveExistingProducts'"
                  % sequence):
        run("msi.py", ["msibuild", package, "-q", query], work)
    for table, action, number in (
            ("InstallExecuteSequence", "RemoveEnvironmentStrings", 3300),
            ("InstallExecuteSequence", "WriteEnvironmentStrings", 5200),
            ("InstallExecuteSequence", "RemoveExistingProducts", 1450),
            ("InstallExecuteSequence", "RepairWhenInstalled", REPAIR_SEQUENCE),
            ("InstallUISequence", "RepairWhenInstalled", REPAIR_SEQUENCE)):
        listed = run("msi.py", ["msiinfo", "export", package, table], work)
        if not re.search(r"^%s\t[^\t]*\t%d\r?$" % (action, number), listed, re.M):
            sys.exit("msi.py: the package's %s lacks %s at %d:\n%s"
                     % (table, action, number, listed))


def stream_places(data, name):
    """Where each byte of the stream `name` lies in the compound file `data` (the format that
    every MSI file has), as a list of file offsets."""
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        sys.exit("msi.py: the package is no compound file")
    shift, mini_shift = struct.unpack_from("<HH", data, 0x1E)
    first_directory, = struct.unpack_from("<I", data, 0x30)
    cutoff, first_mini_fat, _, first_difat, difat_count = struct.unpack_from("<IIIII", data, 0x38)
    size = 1 << shift

    def sector(number):
        return (number + 1) << shift

    fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < 0xFFFFFFFA]
    difat = first_difat
    for _ in range(difat_count):
        entries = struct.unpack_from("<%dI" % (size // 4), data, sector(difat))
        fat_sectors += [s for s in entries[:-1] if s < 0xFFFFFFFA]
        difat = entries[-1]
    fat = b"".join(data[sector(s):sector(s) + size] for s in fat_sectors)

    def chain(start, table):
        numbers = []
        while start < 0xFFFFFFFA and len(numbers) <= len(table) // 4:
            numbers.append(start)
            start, = struct.unpack_from("<I", table, start * 4)
        return numbers

    directory = b"".join(data[sector(s):sector(s) + size] for s in chain(first_directory, fat))
    mini_fat = b"".join(data[sector(s):sector(s) + size] for s in chain(first_mini_fat, fat))
    root_chain = chain(struct.unpack_from("<I", directory, 116)[0], fat)
    for at in range(0, len(directory), 128):
        length, = struct.unpack_from("<H", directory, at + 64)
        if directory[at:at + max(length - 2, 0)].decode("utf-16-le", "replace") != name:
            continue
        start, stream_size = struct.unpack_from("<II", directory, at + 116)
        if stream_size < cutoff:
            mini = 1 << mini_shift
            places = []
            for number in chain(start, mini_fat):
                for offset in range(number * mini, number * mini + mini):
                    places.append(sector(root_chain[offset >> shift]) + (offset & (size - 1)))
            return places[:stream_size]
        places = [sector(number) + i for number in chain(start, fat) for i in range(size)]
        return places[:stream_size]
    sys.exit("msi.py: the package has no %s stream" % name)


# The summary information's revision number (the package code) and its two times.
PID_REVISION, PID_CREATED, PID_SAVED = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def settle_summary(package, package_code, epoch):
    """Gives the package's summary information the package code and the archive's time, in
    place of the random code and the clock's time that wixl writes."""
    with open(package, "rb") as file:
        data = bytearray(file.read())
    places = stream_places(data, "\x05SummaryInformation")
    stream = bytearray(data[p] for p in places)
    section, = struct.unpack_from("<I", stream, 44)
    count, = struct.unpack_from("<I", stream, section + 4)
    filetime = (epoch + 11644473600) * 10 ** 7
    settled = set()
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + index * 8)
        at = section + offset
        kind, = struct.unpack_from("<I", stream, at)
        if pid == PID_REVISION and kind == VT_LPSTR:
            length, = struct.unpack_from("<I", stream, at + 4)
            code = package_code.encode("ascii") + b"\0"
            if length != len(code):
                sys.exit("msi.py: the package code has %d bytes, not %d" % (length, len(code)))
            stream[at + 8:at + 8 + length] = code
            settled.add(pid)
        elif pid in (PID_CREATED, PID_SAVED) and kind == VT_FILETIME:
            struct.pack_into("<Q", stream, at + 4, filetime)
            settled.add(pid)
    if settled != {PID_REVISION, PID_CREATED, PID_SAVED}:
        sys.exit("msi.py: the summary information lacks the package code or a time")
    for place, byte in zip(places, stream):
        data[place] = byte
    with open(package, "wb") as file:
        file.write(data)


def sign(package, homepage, epoch, signature):
    """Signs the package with Authenticode when the environment gives a key, and writes its
    detached signature."""
    if not (os.environ.get("QOR_SIGN_PKCS12") or os.environ.get("QOR_SIGN_PKCS11_MODULE")):
        return
    run("msi.py", ["cmake", "-DFILE=" + package, "-DNAME=qor", "-DURL=" + homepage,
                   "-DEPOCH=%d" % epoch, "-DSIGNATURE=" + signature,
                   "-P", os.path.join(HERE, "authenticode.cmake")], os.path.dirname(package))


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__)
    archive, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    match = re.match(r"qor-([0-9.]+)-(windows-[a-z0-9]+)\.zip$", os.path.basename(archive))
    if not match or match[2] not in PLATFORMS:
        sys.exit("msi.py: %s is no Windows release archive" % archive)
    version, target = match[1], match[2]
    files, newest = read_archive(archive)
    epoch = calendar.timegm(newest)
    facts = build_facts(files["share/doc/qor/BUILD-INFO"])
    facts["vendor"] = re.sub(r"\s*<[^>]*>$", "", facts["contact"])
    facts["comments"] = ("Makes the calling thread wait a chosen number of milliseconds. Under "
                         "the MIT licence (share\\doc\\qor\\LICENSE); the runtime code that "
                         "its binaries hold is in share\\doc\\qor\\THIRD-PARTY-NOTICES. %s"
                         % facts["homepage"])
    with open(archive, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    package_code = "{%s}" % str(uuid.uuid5(uuid.UUID(PLATFORMS[target][3]), digest)).upper()
    name = "qor-%s-%s.msi" % (version, target)
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        for path, data in files.items():
            place = os.path.join(tree, path)
            os.makedirs(os.path.dirname(place), exist_ok=True)
            with open(place, "wb") as file:
                file.write(data)
            # The cabinet keeps each file's time.
            os.utime(place, (epoch, epoch))
        source = os.path.join(work, "qor.wxs")
        wix_source(files, version, target, facts, "tree").write(source, encoding="utf-8",
                                                               xml_declaration=True)
        package = os.path.join(work, name)
        run("msi.py", ["wixl", "-a", PLATFORMS[target][0], "-o", package, source], work)
        complete(package, work)
        settle_summary(package, package_code, epoch)
        os.makedirs(out_dir, exist_ok=True)
        signature = os.path.join(out_dir, name + ".sig")
        if os.path.exists(signature):
            os.remove(signature)
        sign(package, facts["homepage"], epoch, signature)
        shutil.move(package, os.path.join(out_dir, name))
    print(os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
