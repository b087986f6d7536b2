# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Makes the Python wheel of a release archive: the package qor, which is the ctypes wrapper
python/qor.py with that platform's library beside it, so that qor.load() with no argument loads
it, with its licences, and the archive's bill of materials in .dist-info/sboms/ (PEP 770). The library is the archive's, byte for byte (in a signed release, the signed DLL). The wheel
is written directly, as a zip whose entries are in order, with the archive's time and fixed
modes, so that the same archive gives the same wheel.

Usage: wheel.py ARCHIVE OUT_DIR
"""
import base64
import hashlib
import io
import json
import os
import re
import sys
import zipfile

# Its shared helpers are imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
from layout import build_facts, read_archive  # noqa: E402
from targets import TARGETS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The archive's target: the wheel's platform tags and the library's name in the archive
# (VERSION and MAJOR stand for the archive's) and in the wheel.
# manylinux_2_17 (and its older name manylinux2014) asks for glibc 2.17 at most, the library's
# floor; the armv7l tag is for hard-float, so the soft-float target gets no wheel.
PLATFORMS = {
    name: (t.wheel, "bin/qor.dll", "qor.dll") if name.startswith("windows-") else
    (t.wheel, "lib/libqor.so.VERSION", "libqor.so.MAJOR")
    for name, t in TARGETS.items() if t.wheel
}

# The wheel's page on an index: what qor is and how Python calls it, with absolute links
# only, since an index shows no other file of the project.
DESCRIPTION = """# qor

qor is a small shared library that a program loads to make one of its threads wait a
chosen number of milliseconds. This package holds the library for this platform and a
`ctypes` wrapper around it:

```python
import qor

library = qor.load()               # the library that came with this package
print(library.call("wait=250"))    # blocks 250 ms, prints "Result=250"
print(library.wait("wait=random")) # waits 1 to 10,000 ms, prints the wait chosen
```

The call releases the GIL while it waits, so other Python threads keep running.

The `armv7l` wheel is for hard-float ARM Linux (armhf). NI Linux Real-Time on ARM
(CompactRIO, myRIO) is soft-float, and pip refuses the wheel there: use `qor.py` with the
library of the soft-float release archive instead, by its path.

The guides, the release archives for LabVIEW, C and C#, and the command rules:
@HOMEPAGE@
"""


def license_expression(bill, library):
    """qor's licence and those of the components that the bill says the library holds."""
    names = {c.get("bom-ref"): c for c in bill["components"]}
    held = next((d.get("dependsOn", []) for d in bill.get("dependencies", [])
                 if names.get(d["ref"], {}).get("name") == library), [])
    expressions = ["MIT"]
    for ref in held:
        for entry in names.get(ref, {}).get("licenses", []):
            text = entry.get("expression") or entry.get("license", {}).get("id")
            if text and text not in expressions:
                expressions.append(text)
    return " AND ".join(expressions)


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def main():
    archive, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    match = re.match(r"qor-([0-9.]+)-([a-z0-9_-]+)\.(tar\.gz|zip)$", os.path.basename(archive))
    if not match or match[2] not in PLATFORMS:
        sys.exit("wheel.py: %s is no release archive that a wheel is made of" % archive)
    version, target = match[1], match[2]
    tags, library, name = PLATFORMS[target]
    library = library.replace("VERSION", version)
    name = name.replace("MAJOR", version.split(".")[0])
    files, newest = read_archive(archive)
    docs = "share/doc/qor/" if "share/doc/qor/LICENSE" in files else ""
    with open(os.path.join(HERE, "..", "python", "qor.py"), "rb") as file:
        wrapper = file.read()
    facts = build_facts(files[docs + "BUILD-INFO"])
    bill_name = "qor-%s-%s.cdx.json" % (version, target)
    bill = files[docs + bill_name]
    info = "qor-%s.dist-info" % version
    metadata = "\n".join([
        # 2.1: the twine of Debian 12, which checks the wheel, reads none newer; the licence
        # fields of 2.4 (License-Expression, License-File) wait for one that does.
        "Metadata-Version: 2.1",
        "Name: qor",
        "Version: " + version,
        "Summary: Make the calling thread wait for a chosen number of milliseconds",
        "Author: The qor developers",
        "License: " + license_expression(json.loads(bill), library),
        "Project-URL: Homepage, " + facts["homepage"],
        "Classifier: Programming Language :: Python :: 3",
        "Requires-Python: >=3.7",
        "Description-Content-Type: text/markdown",
        "", DESCRIPTION.replace("@HOMEPAGE@", facts["homepage"])])
    wheel = "\n".join(["Wheel-Version: 1.0", "Generator: qor (packaging/wheel.py)",
                       "Root-Is-Purelib: false"] + ["Tag: py3-none-" + t for t in tags] + [""])
    entries = [
        ("qor/__init__.py", wrapper),
        ("qor/" + name, files[library]),
        (info + "/LICENSE", files[docs + "LICENSE"]),
        (info + "/THIRD-PARTY-NOTICES", files[docs + "THIRD-PARTY-NOTICES"]),
        (info + "/sboms/" + bill_name, bill),
        (info + "/METADATA", metadata.encode()),
        (info + "/WHEEL", wheel.encode()),
    ]
    record = "\n".join([record_line(n, d) for n, d in entries] + [info + "/RECORD,,", ""])
    entries.append((info + "/RECORD", record.encode()))
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, "qor-%s-py3-none-%s.whl" % (version, ".".join(tags)))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as wheel_file:
        for entry_name, data in entries:
            entry = zipfile.ZipInfo(entry_name, date_time=newest)
            entry.compress_type = zipfile.ZIP_DEFLATED
            executable = entry_name.endswith((".so.1", ".dll"))
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.create_system = 3
            wheel_file.writestr(entry, data, compresslevel=9)
    with open(out, "wb") as file:
        file.write(buffer.getvalue())
    print(out)


if __name__ == "__main__":
    main()
