# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Checks a release archive's bill of materials against the archive: the copy beside it is the
one inside it, its hashes are those of the archive's files (all of them), its components are
those of the target's link record, its tools are the record's and not what is installed now,
it names qor's version and commit as BUILD-INFO does and no signing tool (the archive is
unsigned), and CycloneDX's strict validator takes it. A record that the installed toolchain no
longer matches, planted, stops the bill from being written, naming the package and both
versions.

Usage: check_sbom.py WORK_DIR LINK_RECORD VALIDATOR_DIR
  WORK_DIR: where package_test made the archive, its bill beside it, and unpacked/ it.
Exits 77, reported as skipped, when the validator is not installed (script/bootstrap does it).
"""

import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys

from qortest import arguments, check, finish, require, skip


def check_files(bom, top, inside):
    """Its files and their hashes are all of the archive's."""
    hashes = {c["name"]: c["hashes"][0]["content"] for c in bom["components"]
              if c["type"] == "file"}
    files = {}
    for root, _, names in os.walk(top):
        for entry in names:
            path = os.path.join(root, entry)
            relative = os.path.relpath(path, top).replace(os.sep, "/")
            if path != inside and not os.path.islink(path):
                with open(path, "rb") as file:
                    files[relative] = hashlib.sha256(file.read()).hexdigest()
    check(hashes == files, "its files and their SHA-256 are the archive's, all %d" % len(files))
    for relative in sorted(set(files) ^ set(hashes)):
        print("  only in %s: %s" % ("the archive" if relative in files else "the bill", relative))


def check_record(bom, record, facts):
    """Its components and tools are the link record's, and qor's facts BUILD-INFO's."""
    listed = {(c["name"], c["version"], c["licenses"][0]["expression"])
              for c in bom["components"] if c["type"] != "file"}
    linked = {(c["name"], c["version"], c["license"]) for c in record["components"]}
    check(listed == linked, "its components are those of the link record: %s" % sorted(linked))
    qor = bom["metadata"]["component"]
    commit = [p["value"] for p in qor["properties"] if p["name"] == "qor:commit"]
    check("qor %s\n" % qor["version"] in facts and commit and "commit: %s\n" % commit[0] in facts,
          "it names qor %s and the commit as BUILD-INFO does" % qor["version"])
    tools = [t["name"] for t in bom["metadata"]["tools"]["components"]]
    check(not any("osslsigncode" in t for t in tools), "an unsigned bill names no signing tool")

    info = dict(line.split(": ", 1) for line in facts.splitlines() if ": " in line)
    described = {(t["name"], t["version"], t["description"])
                 for t in bom["metadata"]["tools"]["components"]}
    wanted = {(t["package"], t["version"], info[t["role"]]) for t in record["tools"]} | \
        {(c["package"], c["version"], "runtime that the toolchain links in")
         for c in record["components"]}
    check(described == wanted, "its tools are the link record's, as BUILD-INFO names them: %s"
          % sorted(name for name, _, _ in described))


def check_planted(bom, record, work_dir, top):
    """The record of a link made before the installed toolchain changed stops packing."""
    qor = bom["metadata"]["component"]
    planted = dict(record, components=[dict(c) for c in record["components"]])
    victim = planted["components"][0]
    victim["version"] = "0~planted"
    planted_file = os.path.join(work_dir, "planted-record.json")
    with open(planted_file, "w", encoding="utf-8") as file:
        json.dump(planted, file)
    sbom = os.path.join(os.path.dirname(__file__), "..", "..", "..", "packaging", "sbom.py")
    target = [p["value"] for p in qor["properties"] if p["name"] == "qor:target"][0]
    run = subprocess.run([sys.executable, sbom, os.path.join(work_dir, "unpacked"),
                          os.path.join(work_dir, "planted.cdx.json"), planted_file,
                          os.path.join(top, "share", "doc", "qor", "BUILD-INFO"), target],
                         capture_output=True, text=True, check=False)
    check(run.returncode != 0 and "%s: 0~planted when they were linked, " % victim["package"]
          in run.stderr and not os.path.exists(os.path.join(work_dir, "planted.cdx.json")),
          "a planted mismatch of %s stops packing: %s" % (victim["package"], run.stderr.strip()))


def check_valid(inside, validator_dir):
    """CycloneDX's own strict validator takes the bill."""
    node = shutil.which("node") or shutil.which("nodejs")
    library = os.path.join(validator_dir, "node_modules", "@cyclonedx", "cyclonedx-library")
    if not node or not os.path.isdir(library):
        # What was checked above stands: a failure there is reported as one.
        if finish() != 0:
            sys.exit(1)
        skip("CycloneDX's validator is not in %s (script/bootstrap installs it)" % validator_dir)
    environment = dict(os.environ, NODE_PATH=os.path.join(validator_dir, "node_modules"))
    run = subprocess.run([node, os.path.join(os.path.dirname(__file__), "validate.js"), inside],
                         capture_output=True, text=True, env=environment, check=False)
    check(run.returncode == 0 and run.stdout.strip() == "valid",
          "CycloneDX's strict validator takes it: %s" % (run.stdout + run.stderr).strip())


def main():
    args = arguments(__doc__, ("work_dir", {}), ("record_file", {}), ("validator_dir", {}))
    beside = glob.glob(os.path.join(args.work_dir, "qor-*.cdx.json"))
    require(len(beside) == 1, "one bill of materials beside the archive: %s" % beside)
    name = os.path.basename(beside[0])
    top = os.path.join(args.work_dir, "unpacked", name[:-len(".cdx.json")])
    inside = os.path.join(top, "share", "doc", "qor", name)
    with open(beside[0], "rb") as a, open(inside, "rb") as b:
        check(a.read() == b.read(), "the bill beside the archive is the one inside it")
    with open(inside, encoding="utf-8") as file:
        bom = json.load(file)
    with open(args.record_file, encoding="utf-8") as file:
        record = json.load(file)
    with open(os.path.join(top, "share", "doc", "qor", "BUILD-INFO"), encoding="utf-8") as file:
        facts = file.read()
    check_files(bom, top, inside)
    check_record(bom, record, facts)
    check_planted(bom, record, args.work_dir, top)
    check_valid(inside, args.validator_dir)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
