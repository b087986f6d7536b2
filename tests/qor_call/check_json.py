# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""qor-call --check --json against its published schema, with Debian's own validator.

The schema holds against the draft 2020-12 meta-schema, and says something: a document with
an unknown field, or without a required one, is refused. The sound library's document is
valid, gives status 0, and has figures that fit each title; its text report, as each case's,
fits 80 columns. (That the text and the document give the same facts is report_test's: both
render one result.) The identifiers and kinds that docs/checking.md names are the document's
and the schema's. Then each case gives a valid document, its exit status, and the kind of
failure (and its step) or the failed check that the table says: the fixtures that CMake
names, and the copies that this check makes of the sound library (cut short, its headers made
unusable, not a library, a folder, a missing path, a FIFO, a path that is not UTF-8).

Usage: check_json.py [--case EXPECT FILE]... [--patience SECONDS] WORK_DIR SCHEMA LIBRARY
                     [EMULATOR...] PROGRAM
EXPECT is a failure's kind (hung, no-export, ...), KIND@STEP, or check=ID for a library that
loads but fails the check ID. A case that hangs is given the patience SECONDS (by default the
program's own), so that it costs no more.
"""
import concurrent.futures
import copy
import json
import os
import re
import shutil
import subprocess
import sys
import time

from qortest import REST, arguments, check, finish, require, skip

LIMIT = 150  # seconds: a hang costs the program its patience with a step, an emulator more


def run(command, work_dir, *arguments):
    """The exit status, the output, the error, and how the run ended, for a failure to show."""
    start = time.monotonic()
    done = subprocess.run(command + ["--check"] + list(arguments), capture_output=True,
                          timeout=LIMIT, check=False, cwd=work_dir)
    ended = "exit status %d after %.3f s" % (done.returncode, time.monotonic() - start)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace"), ended


def document(status, out, validator):
    """The document, or the reason why the output is none."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as error:
        return None, "not UTF-8: %s" % error
    try:
        parsed = json.loads(text)
    except ValueError as error:
        return None, "no JSON document (%s): %s" % (error, text[:300])
    problems = [e.message for e in validator.iter_errors(parsed)]
    if problems:
        return None, "against the schema: " + "; ".join(problems[:5])
    if (status == 0) != parsed["summary"]["works"]:
        return None, "exit status %d, but works is %s" % (status, parsed["summary"]["works"])
    return parsed, ""


def schema_says_something(schema, validator_class):
    validator_class.check_schema(schema)
    check(True, "the schema is a valid draft 2020-12 schema")
    validator = validator_class(schema)
    return validator


def refuses(validator, sound):
    """Changed copies of a valid document that the schema must refuse."""
    cases = []
    extra = copy.deepcopy(sound)
    extra["library"]["owner"] = "someone"
    cases.append(("an unknown field in library", extra))
    missing = copy.deepcopy(sound)
    del missing["summary"]
    cases.append(("no summary", missing))
    outcome = copy.deepcopy(sound)
    outcome["checks"][0]["outcome"] = "passed"
    cases.append(("an outcome that is none of its three", outcome))
    for what, changed in cases:
        check(not validator.is_valid(changed), "the schema refuses a document with " + what)


def checks_fit(sound):
    """The document's checks are each their own, the main ones are there, and each figure
    fits its title."""
    ids = [c["id"] for c in sound["checks"]]
    check(len(set(ids)) == len(ids), "every check's identifier is its own")
    for wanted in ("library.load", "commands.null", "timing.wait_10", "threads.together",
                   "cycles.heap"):
        check(wanted in ids, "the document has the check " + wanted)
    unfit = []
    for found in sound["checks"]:
        figures = {f["name"]: f["value"] for f in found["figures"]}
        if found["id"].startswith("timing."):
            fits = figures["shortest"] <= figures["median"] <= figures["longest"] and \
                "x%d" % figures["calls"] in found["title"]
        elif found["id"].startswith("cycles.") and found["id"] != "cycles.load_unload":
            fits = found["title"].endswith(" ".join("%d" % v for v in figures.values()))
        elif found["id"].startswith("commands.") and "took" in figures:
            fits = figures["took"] >= 0
        else:
            continue
        if not fits:
            unfit.append("%s: %s, %s" % (found["id"], found["title"], figures))
    check(not unfit, "each timing's, cycle's and command's figures fit its title",
          "\n".join(unfit[:10]))


def old_schema_stays(schema_path, sound, jsonschema):
    """Version 1's schema lies beside the current one and still reads a report of its own
    shape, made here from the sound library's by leaving out what version 2 added; the
    current document is no version 1 report, for a reader of version 1 could not read it."""
    with open(os.path.join(os.path.dirname(schema_path), "qor-check-report-1.schema.json"),
              encoding="utf-8") as file:
        old = json.load(file)
    validator = jsonschema.Draft202012Validator(old)
    report = json.loads(json.dumps(sound))
    report["schema"], report["schema_version"] = old["$id"], 1
    for added in ("release_note", "release_note_bytes", "differs", "sha256_note_bytes"):
        report["library"].pop(added, None)
    errors = sorted(e.message for e in validator.iter_errors(report))
    check(old["$id"] == "urn:qor:check-report:1" and not errors,
          "version 1's schema stays, and reads a report of version 1's shape", "\n".join(errors))
    check(not validator.is_valid(sound), "the current document is no report of version 1")


def guide_agrees(schema, sound, guide):
    """The identifiers and kinds that docs/checking.md names are the document's and the
    schema's: the guide says them by hand, so it is held against them."""
    bullets = dict(re.findall(r"^- `(\w+)`[^\n]*:((?:.|\n(?!- |\n))*)", guide, re.M))
    ids = {c["id"] for c in sound["checks"]}
    named = re.findall(r"`([a-z]+\.[^`]+)`", bullets.get("checks", ""))
    check(named and all(name in ids for name in named), "the check identifiers that the guide "
          "names are the document's: " + ", ".join(n for n in named if n not in ids))
    kinds = set(schema["properties"]["failure"]["oneOf"][1]["properties"]["kind"]["enum"])
    named = [word for word in re.findall(r"`([a-z][a-z-]*)`", bullets.get("failure", ""))
             if word not in ("null", "kind", "step", "words")]
    check(named and all(word in kinds for word in named), "the kinds of failure that the guide "
          "names are the schema's: " + ", ".join(w for w in named if w not in kinds))


def table_agrees(schema, header, sound):
    """The kinds of failure that the schema lists are the code's table of them, in its order,
    its families of check identifiers are those of the table of identifiers, which holds every
    check of the sound library's report, and its archives are packaging/targets.txt's."""
    with open(header, encoding="utf-8") as file:
        table = re.findall(r'^inline constexpr const char k\w+\[\] = "([a-z-]+)";$', file.read(),
                           re.M)
    kinds = schema["properties"]["failure"]["oneOf"][1]["properties"]["kind"]["enum"]
    check(table and table == kinds, "the schema's kinds of failure are host/kinds.h's",
          "table: %s\nschema: %s" % (", ".join(table), ", ".join(kinds)))
    with open(os.path.join(os.path.dirname(header), "shared", "check_ids.h"),
              encoding="utf-8") as file:
        ids = re.findall(r'^inline constexpr const char k\w+\[\] = "([a-z_.]+)";$', file.read(),
                         re.M)
    families = sorted({i.split(".")[0] for i in ids})
    pattern = schema["properties"]["checks"]["items"]["properties"]["id"]["pattern"]
    named = re.fullmatch(r"\^\(([a-z|]+)\)\\\.\\S", pattern)
    check(ids and named is not None and sorted(named[1].split("|")) == families,
          "the schema's families of check identifiers are host/shared/check_ids.h's",
          "table: %s\nschema: %s" % (", ".join(families), pattern))
    unknown = [c["id"] for c in sound["checks"] if c["id"] not in ids and not any(
        c["id"].startswith(i) and len(c["id"]) > len(i) for i in ids if i.endswith((".", "_")))]
    check(ids and not unknown, "every check of the sound library's report is one of "
          "host/shared/check_ids.h's", ", ".join(unknown))
    source_dir = os.path.dirname(os.path.dirname(header))
    sys.path.insert(0, os.path.join(source_dir, "packaging"))
    import targets
    archives = schema["$defs"]["archive"]["enum"]
    check(archives == list(targets.TARGETS), "the schema's archives are the table of targets'",
          "table: %s\nschema: %s" % (", ".join(targets.TARGETS), ", ".join(archives)))


def made_cases(work_dir, library, windows):
    """Cases made of the sound library: (expect, name in work_dir)."""
    with open(library, "rb") as file:
        whole = file.read()
    name = os.path.basename(library)
    cases = []

    def put(file_name, data):
        with open(os.path.join(work_dir, file_name), "wb") as file:
            file.write(data)

    put("short-" + name, whole[:len(whole) // 2])
    cases.append(("cut-short", "short-" + name))
    # Its headers made unusable: an ELF file that names no program header, a DLL whose
    # optional header is 0 bytes long.
    damaged = bytearray(whole)
    if whole[:4] == b"\x7fELF":
        at = 56 if whole[4] == 2 else 44
    else:
        at = int.from_bytes(whole[0x3c:0x40], "little") + 20
    damaged[at:at + 2] = b"\0\0"
    put("damaged-" + name, bytes(damaged))
    cases.append(("damaged", "damaged-" + name))
    put("text-" + name, b"not a library at all\n" * 40)
    cases.append(("not-a-library", "text-" + name))
    os.makedirs(os.path.join(work_dir, "folder-" + name), exist_ok=True)
    cases.append(("folder", "folder-" + name))
    cases.append(("not-found", "missing-" + name))
    if not windows:
        fifo = os.path.join(work_dir, "fifo-" + name)
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        cases.append(("not-a-file", "fifo-" + name))
    return cases


def main():
    args = arguments(__doc__, ("work_dir", {}), ("schema", {}), ("library", {}),
                     ("--case", {"nargs": 2, "action": "append", "default": [],
                                 "metavar": ("EXPECT", "FILE")}),
                     ("--patience", {"default": ""}),
                     ("command", {"nargs": REST, "metavar": "[EMULATOR...] PROGRAM"}))
    try:
        import jsonschema  # pylint: disable=import-outside-toplevel
    except ImportError:
        skip("Python's jsonschema is missing (script/bootstrap installs python3-jsonschema)")
    windows = args.command[-1].endswith(".exe")
    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(args.schema, encoding="utf-8") as file:
        schema = json.load(file)
    validator = schema_says_something(schema, jsonschema.Draft202012Validator)

    sound_name = os.path.basename(args.library)
    shutil.copy(args.library, os.path.join(work, sound_name))
    status, out, err, _ = run(args.command, work, "--json", "./" + sound_name)
    sound, why = document(status, out, validator)
    require(sound is not None and status == 0 and sound["failure"] is None,
            "the sound library's document is valid, with status 0 and no failure", why + err)
    check(not err.strip(), "nothing but the document is written", err)
    refuses(validator, sound)
    old_schema_stays(os.path.abspath(args.schema), sound, jsonschema)
    status, out, err, _ = run(args.command, work, "./" + sound_name)
    require(status == 0, "the text report of the same library holds", err)
    checks_fit(sound)
    guide = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.schema))), "docs",
                         "checking.md")
    with open(guide, encoding="utf-8") as file:
        guide_agrees(schema, sound, file.read())
    table_agrees(schema, os.path.join(os.path.dirname(os.path.abspath(args.schema)), "kinds.h"),
                 sound)
    reports = [("the sound library", out)]

    cases = made_cases(work, args.library, windows)
    for expect, path in args.case:
        shutil.copy(path, work)
        cases.append((expect, os.path.basename(path)))

    def tried(case):
        """A case's document and text, each run beside the others': most end at once, and
        those that wait wait together."""
        expect, name = case
        patience = ["--patience", args.patience] if args.patience and expect.startswith("hung") \
            else []
        return run(args.command, work, "--json", *patience, "./" + name), \
            None if expect.startswith("hung") else run(args.command, work, "./" + name)[1]

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(tried, cases))
    for (expect, name), ((status, out, err, ended), text) in zip(cases, results):
        if text is not None:
            reports.append((name, text))
        found, why = document(status, out, validator)
        if found is None:
            check(False, "%s: a valid document (%s)" % (name, ended), why + err)
            continue
        failure = found["failure"] or {}
        if expect.startswith("check="):
            failed = [c["id"] for c in found["checks"] if c["outcome"] == "failed"]
            ok = status == 1 and not failure and expect[len("check="):] in failed
            seen = "failed: " + ", ".join(failed[:5])
        else:
            kind, _, step = expect.partition("@")
            ok = status == 1 and failure.get("kind") == kind and \
                (not step or failure.get("step") == step)
            seen = "kind %s, step %s" % (failure.get("kind"), failure.get("step"))
        check(ok, "%s: status %d, %s (expected %s)" % (name, status, seen, expect),
              failure.get("words", ""))
    wide = []
    for name, out in reports:
        # The path of the library stays whole, however long its folder's name; so does a word
        # longer than a line.
        wide += ["%s: %s" % (name, line) for line in out.decode("utf-8", "replace").splitlines()
                 if len(line) > 79 and not line.startswith(("qor-call --check ", "  path: "))
                 and " " in line.rstrip()[14:]]
    check(not wide, "every line of the text reports fits 80 columns", "\n".join(wide[:10]))

    if not windows:
        # A folder whose name is no UTF-8: the text says U+FFFD, path_bytes the very bytes,
        # whatever the file holds; here the copy with unusable headers, which fails at once.
        folder = os.path.join(work.encode(), b"odd-\xff-name")
        os.makedirs(folder, exist_ok=True)
        damaged = "damaged-" + sound_name
        shutil.copy(os.path.join(work, damaged),
                    os.path.join(folder.decode("utf-8", "surrogateescape"), damaged))
        status, out, err, _ = run(args.command, folder, "--json", "./" + damaged)
        found, why = document(status, out, validator)
        exact = bytes.fromhex(found["library"].get("path_bytes", "")) if found else b""
        check(found is not None and status == 1 and "\ufffd" in found["library"]["path"] and
              b"/odd-\xff-name/" in exact and exact.endswith(b"/" + damaged.encode()),
              "a path that is not UTF-8: valid UTF-8 text, and its bytes in path_bytes",
              why + err)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
