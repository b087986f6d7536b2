# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Runs the code of every Markdown file of the tree as a reader would, against a fresh build.

The markers are guides.py's. A block marked `<!-- run -->` is run with sh, in order, in a
folder laid out like the repository's root, with a link to each file of the tree and the fresh
build in `build/native/bin/`; each Markdown file has a folder of its own, where its
`<!-- file: NAME -->` blocks are written. A C block must agree with `qor.h`. The blocks of the
other states are run by their tests; here, every marker must name a step of the states'
table, and the steps of "ci" must be what .ci/run runs. Every block shown only is listed in
SHOWN_ONLY below, so that none is marked by accident. build/ is no part of the tree.

    doc_snippets.py SOURCE_DIR BIN_DIR WORK_DIR             run every snippet
    doc_snippets.py SOURCE_DIR BIN_DIR WORK_DIR --with FILE  instead, compile FILE with the
        guides' C# files and Rules.cs, the cases of the rules' table that C# can pass, and
        run it with Mono (its own checks decide)
    ... --null-answer NULL_DIR   NULL_DIR's library, which answers every call with null as on
        an exhausted heap, stands in for BIN_DIR's: each snippet must then fail cleanly, with
        status 1 and a word on the memory, rather than crash; a FILE run with --with is told so

Prints a line per block and closes with the count; exits 77 when a tool the snippets need is
missing, so that the test is reported as skipped rather than passed.
"""

import os
import re
import shutil
import sys

import guides
import rules
from guides import blocks, markdown_files
from qortest import arguments, check, finish, skip
import qortest

TIME_LIMIT = 40  # seconds a snippet may take; the slowest waits a quarter of a second

# (file, the block's first line) of every block that is shown and not run; its marker says why.
SHOWN_ONLY = {
    ("CONTRIBUTING.md", "script/test --repeat 10 windows-x64"),
    ("CONTRIBUTING.md", "cmake --preset windows-x64 && cmake --build --preset windows-x64 && ctest --preset windows-x64"),
    ("CONTRIBUTING.md", "cmake --preset fuzz -DQOR_FUZZ_SECONDS=3600 && cmake --build --preset fuzz"),
    ("CONTRIBUTING.md", "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build"),
    ("CONTRIBUTING.md", "ctest --preset native -L lint"),
    ("docs/hosts.md", "find_package(qor 1 CONFIG REQUIRED)"),
    ("docs/hosts.md", "cl /DQOR_IMPORT /I include app.c lib\\qor.lib"),
    ("docs/checking.md", "scp qor-1.0.0-linux-armv7-softfp.tar.gz admin@crio-01:/home/admin/"),
    ("docs/checking.md", "New-Item -ItemType Directory -Force checks | Out-Null"),
    ("docs/releases.md", "msiexec /i qor-1.0.0-windows-x64.msi /qn /l*v qor-install.log"),
    ("docs/releases.md", "PackageIdentifier: qor.qor"),
    ("docs/labview.md", "cd /usr/local/lib"),
    ("docs/labview.md", "qor-1.0.0-windows-x86\\bin\\qor-call.exe --check C:\\path\\from\\the\\node\\qor.dll"),
    ("docs/labview.md", "qor-1.0.0-linux-armv7-softfp/bin/qor-call --check /usr/local/lib/libqor.so"),
    ("docs/releases.md", "script/package"),
    ("docs/releases.md", "ssh-keygen -Y verify -f allowed_signers -I release@qor -n file -s SHA256SUMS.sig < SHA256SUMS"),
    ("docs/releases.md", "Get-AuthenticodeSignature .\\qor.dll | Format-List Status, SignerCertificate"),
    ("docs/releases.md", "osslsigncode attach-signature -sigin qor-VERSION-windows-x64.dll.sig -in bin/qor.dll -out qor.dll"),
    ("docs/releases.md", "script/package --sign --pkcs12 signer.p12 --password-file p12.pass --sums-key ~/.ssh/release \\"),
    ("tests/README.md", "script/test native windows-x64            # those presets only"),
    ("tests/README.md", "script/bench --suite --cpus 0,1"),
}

def lay_out(source_dir, bin_dir, null_dir, work_dir):
    """A folder like the repository's root: its own folders, with a link to each file of the
    tree, and the fresh build in build/native/bin; with null_dir, its libraries stand in for
    bin_dir's under the same names."""
    for folder, folders, files in os.walk(source_dir):
        if folder == source_dir:
            folders[:] = [f for f in folders if f != "build" and not f.startswith(".")]
        mirror = os.path.join(work_dir, os.path.relpath(folder, source_dir))
        os.makedirs(mirror, exist_ok=True)
        for name in files + [f for f in folders if os.path.islink(os.path.join(folder, f))]:
            os.symlink(os.path.join(folder, name), os.path.join(mirror, name))
    bin_folder = os.path.join(work_dir, "build", "native", "bin")
    os.makedirs(bin_folder)
    for name in os.listdir(bin_dir):
        stand_in = null_dir and os.path.join(null_dir, name)
        source = stand_in if stand_in and os.path.lexists(stand_in) else os.path.join(bin_dir, name)
        os.symlink(source, os.path.join(bin_folder, name))


def judge(rc, output, null_answer):
    """Whether a snippet did what it should: succeed, or on a null answer fail cleanly."""
    if not null_answer:
        return rc == 0
    return rc == 1 and "memory" in output.lower()


def sh(command, work_dir, stdin=None):
    result = qortest.run(command, shell=True, cwd=work_dir, input=stdin, timeout=TIME_LIMIT)
    return result.returncode, result.stdout


def write(work_dir, name, code):
    with open(os.path.join(work_dir, name), "w", encoding="utf-8") as f:
        f.write(code)


def csharp_rules():
    """Rules.cs: the table's cases that wait for no time and that a C# string carries as they
    are, which is ASCII (the marshaller re-encodes anything else)."""
    def literal(command):
        if command is None:
            return "null"
        return '"%s"' % "".join(chr(b) if 0x20 <= b < 0x7f and chr(b) not in '"\\' else "\\u%04x" % b
                                for b in command)
    cases = [r for r in rules.read() if r.draw is None and r.wait == 0
             and (r.command is None or all(b < 0x80 for b in r.command))]
    return ("// Made by doc_snippets.py from command/rules.txt.\n"
            "static class Rules\n{\n"
            "    public static readonly string[] Commands = {\n%s    };\n"
            "    public static readonly string[] Answers = {\n%s    };\n}\n"
            % ("".join("        %s,\n" % literal(r.command) for r in cases),
               "".join('        "%s",\n' % r.answer for r in cases)))


def first_line(code):
    return code.strip().split("\n")[0]


def check_ci(source_dir):
    """.ci/run runs the steps of "ci" as they stand, in their order, after it has gone to the
    clone's root, and nothing else; the last may be exec'd."""
    with open(os.path.join(source_dir, ".ci", "run"), encoding="utf-8") as file:
        lines = file.read().strip().split("\n")
    root = 'cd "$(dirname "$0")/.."'
    commands = lines[lines.index(root) + 1:] if root in lines else lines
    if commands:
        commands[-1] = re.sub(r"^exec ", "", commands[-1])
    wanted = []
    for name in guides.STATES["ci"].steps:
        wanted += guides.step(source_dir, "ci", name)[0].strip().split("\n")
    check(commands == wanted, ".ci/run runs what the guides give as CI's: " + "; ".join(wanted),
          "\n".join(lines), quiet=True)


def check_markers(source_dir, documents):
    """Every block has a marker or needs none, the shown-only ones are those listed, and the
    steps of the states are those of the table."""
    faults = guides.marker_faults(source_dir)
    for fault in faults:
        check(False, fault)
    if not faults:
        check_ci(source_dir)
    shown = set()
    for document, found in documents.items():
        for line, kind, reason, code in found:
            where = "%s:%d: %s" % (document, line, first_line(code))
            if kind == "unmarked":
                check(False, where + ": a block that is neither run nor marked shown only")
            elif kind == "shown":
                key = (document, first_line(code))
                shown.add(key)
                listed = key in SHOWN_ONLY
                check(listed, "shown only, %s: %s" % (
                    where, reason if listed else "marked, but not in SHOWN_ONLY"))
    for document, line in sorted(set(SHOWN_ONLY) - shown):
        check(False, "%s: no block marked shown only begins %s" % (document, line))


def run_document(source_dir, document, found, work_dir, null_answer):
    """Runs one Markdown file's blocks, in the folder of its own; how many it ran."""
    ran = 0
    for line, kind, name, code in found:
        where = "%s:%d: " % (document, line)
        if kind == "file":
            write(work_dir, name, code)
            print("wrote " + name)
        elif kind == "run" and name in (("tree", None), ("clone", None)):
            if null_answer and name[0] == "tree":
                continue  # it loads no library, for the stand-in to answer null
            rc, output = sh(code, work_dir)
            check(judge(rc, output, null_answer), where + code.strip().replace("\n", "; "), output)
            ran += 1
        elif kind == "declaration":
            rc, output = sh("cc -fsyntax-only -Wall -Werror -x c -include '%s' -" % os.path.join(
                source_dir, "entry", "qor.h"), work_dir, code)
            check(rc == 0, where + "agrees with qor.h: " + first_line(code), output)
            ran += 1
    return ran


def run_csharp(documents, root, extra, null_answer):
    """FILE with the guides' C# files and Rules.cs, wherever the guides have them."""
    cs_files = []
    for found in documents.values():
        for _, kind, name, code in found:
            if kind == "file" and name.endswith(".cs"):
                write(root, name, code)
                cs_files.append(name)
    write(root, "Rules.cs", csharp_rules())
    cs_files.append("Rules.cs")
    program = os.path.splitext(os.path.basename(extra))[0]
    rc, output = sh("mcs -nologo -out:%s.exe -main:%s %s '%s' && "
                    "LD_LIBRARY_PATH=build/native/bin mono %s.exe%s"
                    % (program, program, " ".join(cs_files), extra, program,
                       " --null-answer" if null_answer else ""), root)
    check(rc == 0 and len(cs_files) > 1, "%s with the guides' %s" % (
        program, ", ".join(cs_files)), output)


def main():
    args = arguments(__doc__, ("source_dir", {}), ("bin_dir", {}), ("work_dir", {}),
                     ("--with", {"dest": "extra"}), ("--null-answer", {"dest": "null_dir"}))
    source_dir, bin_dir, work_dir = (os.path.abspath(a) for a in (
        args.source_dir, args.bin_dir, args.work_dir))
    extra = args.extra and os.path.abspath(args.extra)
    null_dir = args.null_dir and os.path.abspath(args.null_dir)
    documents = {os.path.relpath(path, source_dir): list(blocks(path))
                 for path in markdown_files(source_dir)}
    all_blocks = [b for found in documents.values() for b in found]
    uses_mono = extra or any(k == "run" and "mono " in c for _, k, _, c in all_blocks)
    needs = {"cc"} | ({"mcs", "mono"} if uses_mono else set())
    if any(k == "run" and "c++ " in c for _, k, _, c in all_blocks):
        needs.add("c++")
    missing = sorted(tool for tool in needs if shutil.which(tool) is None)
    if missing:
        skip("the guides' snippets need %s (script/bootstrap installs them)" % ", ".join(missing))

    null_answer = null_dir is not None
    shutil.rmtree(work_dir, ignore_errors=True)
    root = os.path.join(work_dir, "root")
    lay_out(source_dir, bin_dir, null_dir, root)
    if extra is not None:
        run_csharp(documents, root, extra, null_answer)
        return finish()

    check_markers(source_dir, documents)
    ran = 0
    for document, found in documents.items():
        if not any(kind in ("file", "declaration") or kind == "run" and name[0] in ("clone", "tree")
                   for _, kind, name, _ in found):
            continue
        folder = os.path.join(work_dir, document.replace(os.sep, "-"))
        shutil.copytree(root, folder, symlinks=True)
        ran += run_document(source_dir, document, found, folder, null_answer)
    if ran == 0:
        check(False, "no Markdown file of the tree has a snippet to run")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
