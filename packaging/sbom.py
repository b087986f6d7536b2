# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Writes a release archive's bill of materials in CycloneDX JSON (1.5), from its staged files.

Run by CPack's preparation of an archive, after any signing, so that it describes the files
as shipped: qor itself, with its version, commit and licence; every file of the archive with
its SHA-256; each outside component of the link record (see notices.py), with the Debian
package that provides it; and the tools that built it, and signed it when it was signed.
Nothing in it depends on when or where it was made but SOURCE_DATE_EPOCH.

What built the binaries comes from the link record and BUILD-INFO, both written when they
were linked, never from what is installed now. When the installed toolchain no longer is the
recorded one, the binaries are older than the system they would be described by, and no bill
is written: packing fails, naming each package with both versions.

Usage: sbom.py STAGED_DIR OUT LINK_RECORD BUILD_INFO TARGET [SIGNER]
"""

import datetime
import hashlib
import json
import os
import sys
import urllib.parse
import uuid

# Its shared helper is imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
import debian  # noqa: E402


def package_of(path):
    """The Debian package that installed `path`, its version and its architecture, or None."""
    name = debian.package_of(path)
    if not name:
        return None
    return name, debian.query(name, "${Version}"), debian.query(name, "${Architecture}")


def purl(package, version, arch):
    quoted = lambda text: urllib.parse.quote(text, safe="")
    return "pkg:deb/debian/%s@%s?arch=%s&distro=debian-%s" % (
        quoted(package), quoted(version), arch, debian_release())


def debian_release():
    try:
        with open("/etc/debian_version", encoding="utf-8") as file:
            return file.read().strip().split(".")[0]
    except OSError:
        return "unknown"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for chunk in iter(lambda: file.read(65536), b""):
            digest.update(chunk)
    return digest.hexdigest()


def build_facts(path):
    facts = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            if ": " in line:
                key, value = line.rstrip("\n").split(": ", 1)
                facts[key] = value
    return facts


def tool(name, package, description):
    """A tool of metadata.tools, as its Debian package (name, version, architecture) where
    there is one."""
    entry = {"type": "application", "name": name, "description": description}
    if package and package[0]:
        entry.update({"name": package[0], "version": package[1], "purl": purl(*package)})
    return entry


def changed_packages(record):
    """The recorded packages whose installed version is another now, as lines to show."""
    recorded = {(item["package"], item["version"])
                for item in record["tools"] + record["components"] if item["package"]}
    lines = []
    for package, version in sorted(recorded):
        installed = debian.query(package, "${Version}")
        if version and installed != version:
            lines.append("  %s: %s when they were linked, %s now"
                         % (package, version, installed or "not installed"))
    return lines


def main(argv):
    staged, out, record_file, info_file, target = argv[1:6]
    signer = argv[6] if len(argv) > 6 else ""
    with open(record_file, encoding="utf-8") as file:
        record = json.load(file)
    changed = changed_packages(record)
    if changed:
        sys.stderr.write("sbom: the toolchain has changed since the binaries were linked, so "
                         "no bill can say what built them:\n%s\nBuild them again (script/"
                         "package does) and pack them then.\n" % "\n".join(changed))
        return 1
    facts = build_facts(info_file)
    with open(info_file, encoding="utf-8") as file:
        version = file.readline().split()[1]  # "qor 1.0.0"
    epoch = int(facts["SOURCE_DATE_EPOCH"])
    commit = facts["commit"]
    name = "qor-%s-%s" % (version, target)

    # The staged tree holds the archive's top folder; the bill names paths inside it.
    top = os.path.join(staged, name) if os.path.isdir(os.path.join(staged, name)) else staged
    out_name = os.path.relpath(out, top) if os.path.commonpath([out, top]) == top else None
    files = []
    for root, _, names in os.walk(top):
        for entry in names:
            path = os.path.join(root, entry)
            relative = os.path.relpath(path, top).replace(os.sep, "/")
            if relative == out_name or os.path.islink(path):
                continue
            files.append((relative, path))
    files.sort()

    binaries = {os.path.basename(relative): relative for relative, _ in files}
    components = [{"type": "file", "bom-ref": "file:" + relative, "name": relative,
                   "hashes": [{"alg": "SHA-256", "content": sha256(path)}]}
                  for relative, path in files]
    dependencies = {}
    for component in record["components"]:
        ref = "component:" + component["name"]
        package = component["package"]
        entry = {"type": "library", "bom-ref": ref, "name": component["name"],
                 "version": component["version"], "description": component["title"],
                 "licenses": [{"expression": component["license"]}],
                 "purl": purl(package, component["version"], component["arch"]),
                 "properties": [{"name": "qor:debian-package", "value": package}]}
        for binary, objects in sorted(component["objects"].items()):
            entry["properties"].append({"name": "qor:objects-in:" + binaries.get(binary, binary),
                                        "value": " ".join(objects)})
            dependencies.setdefault("file:" + binaries.get(binary, binary), []).append(ref)
        components.append(entry)

    tools = [tool(item["role"], (item["package"], item["version"], item["arch"]),
                  facts.get(item["role"], "")) for item in record["tools"]]
    # The runtimes that the toolchain linked in, as the packages that carry them.
    for package in sorted({(c["package"], c["version"], c["arch"])
                           for c in record["components"]}):
        tools.append({"type": "library", "name": package[0], "version": package[1],
                      "description": "runtime that the toolchain links in",
                      "purl": purl(*package)})
    if signer:
        # Signing happens now, as the archive is packed, by the tool installed now.
        signer_path, signer_version = signer.split("=", 1)
        signing = tool("signer", package_of(signer_path), "Authenticode signing: " +
                       signer_version)
        tools.append(signing)

    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        # The same release always gets the same serial number.
        "serialNumber": "urn:uuid:%s" % uuid.uuid5(uuid.NAMESPACE_URL,
                                                   "qor/%s/%s/%s" % (version, target, commit)),
        "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
            .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": tools},
            "component": {
                "type": "library", "bom-ref": "qor", "name": "qor", "version": version,
                "description": "Make the calling thread wait for a chosen number of "
                               "milliseconds",
                "licenses": [{"license": {"id": "MIT"}}],
                "properties": [{"name": "qor:commit", "value": commit},
                               {"name": "qor:target", "value": target}],
            },
        },
        "components": components,
        "dependencies": [{"ref": "qor", "dependsOn": sorted(c["bom-ref"] for c in components
                                                             if c["type"] == "file")}] +
                        [{"ref": ref, "dependsOn": sorted(refs)}
                         for ref, refs in sorted(dependencies.items())],
    }
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as file:
        json.dump(bom, file, indent=2, sort_keys=True, ensure_ascii=False)
        file.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
