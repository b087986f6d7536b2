# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Writes the third-party notices of a build's shipped binaries from what their links put in.

Each binary's link map names every object that the linker took: the start-up objects, and the
members of the archives it pulled. Those that are not the build's own are sorted into the
components of RULES, kept by hand; each component takes its notices from the Debian copyright
file of the package that installed the object. MinGW-w64's file is machine-readable, and a
member takes every stanza whose files match its source: a notice is never lost to a later,
narrower stanza. An object that no rule covers is named in the notices as not covered yet, and
with --strict (the tests' check) fails the run, so that a change of code or toolchain cannot
outgrow the notices unseen. A build on a system without Debian's packaging tools or copyright
files still gets its notices, saying what could not be found.

It also writes the link record (OUT.json) that the bill of materials is made from: each
component with its package, version, licence as an SPDX expression, and objects per binary,
and the packages of the compiler and the linker. It runs right after the links, so the record
names the toolchain that made the binaries, whatever is installed when they are packed.

Usage: notices.py [--strict] OUT BUILD_DIR CXX_COMPILER LINKER NAME=LINK_MAP...
"""

import fnmatch
import json
import os
import re
import subprocess
import sys

# Its shared helper is imported from beside it; no byte code is left in the source tree.
sys.dont_write_bytecode = True
import debian  # noqa: E402

# What an object of the link is, from its path (an archive's member as ARCHIVE(MEMBER)):
# (pattern, component, source), where source turns the match into the path of its source in
# the component's own tree, as its copyright file names them; None where the component's
# notice is one for all of it.
RULES = [
    (r"/libstdc\+\+\.a\(", "libstdc++", None),
    (r"/libsupc\+\+\.a\(", "libstdc++", None),
    (r"/libgcc(_eh)?\.a\(", "libgcc", None),
    (r"/crt(begin|end)S?\.o$", "libgcc", None),
    (r"/(S?crt1|crti|crtn)\.o$", "glibc", None),
    (r"/libc_nonshared\.a\(", "glibc", None),
    (r"/(dll)?crt2\.o$", "mingw-w64", lambda m: "mingw-w64-crt/crt/crtdll.c"),
    # The start-up of a program whose entry point is wmain, built from crtexe.c as Unicode.
    (r"/crt2u\.o$", "mingw-w64", lambda m: "mingw-w64-crt/crt/ucrtexe.c"),
    (r"/libmingw32\.a\(lib(32|64)_libmingw32_a-(?P<name>[^)]+)\.o\)$", "mingw-w64",
     lambda m: "mingw-w64-crt/crt/%s.c" % m["name"]),
    (r"/libmingwex\.a\(lib(32|64)_libmingwex_a-(?P<name>[^)]+)\.o\)$", "mingw-w64",
     lambda m: MINGWEX[m["name"]]),
    (r"/libmsvcrt\.a\(lib(32|64)_libmsvcrt_(common|extra)_a-(?P<name>[^)]+)\.o\)$", "mingw-w64",
     lambda m: MSVCRT[m["name"]]),
    # Import stubs, which dlltool makes from MinGW-w64's definition files.
    (r"/lib(?P<dll>[a-z0-9]+)\.a\(lib[a-z0-9]+_?(d[0-9]+|s[0-9]+|h|t|defs[0-9]+|defh|deft)\.o\)$",
     "mingw-w64", lambda m: "mingw-w64-crt/lib-common/%s.def" % m["dll"]),
    (r"/lib(win)?pthread\.a\((lib(32|64)_)?libwinpthread_la-(?P<name>[^)]+)\.o\)$",
     "winpthreads", lambda m: "mingw-w64-libraries/winpthreads/src/%s.c" % m["name"]),
]

# Where the members of libmingwex.a and of libmsvcrt.a's own code come from in MinGW-w64's
# tree (version 10, as Debian 12 builds it): only those that a link has taken so far, and
# those that the copyright file names on their own. A new one fails the run until it is
# added; its folder decides which stanzas match.
MINGWEX = {
    "dllentry": "mingw-w64-crt/crt/dllentry.c",
    "dllmain": "mingw-w64-crt/crt/dllmain.c",
    "mingw_pformat": "mingw-w64-crt/stdio/mingw_pformat.c",
    "mingw_vsprintf": "mingw-w64-crt/stdio/mingw_vsprintf.c",
    "mingw_vfprintf": "mingw-w64-crt/stdio/mingw_vfprintf.c",
    "mingw_vsnprintf": "mingw-w64-crt/stdio/mingw_vsnprintf.c",
    "mingw_snprintf": "mingw-w64-crt/stdio/mingw_snprintf.c",
    "mingw_fprintf": "mingw-w64-crt/stdio/mingw_fprintf.c",
    "mingw_sprintf": "mingw-w64-crt/stdio/mingw_sprintf.c",
    "mingw_printf": "mingw-w64-crt/stdio/mingw_printf.c",
    "gdtoa": "mingw-w64-crt/gdtoa/gdtoa.c",
    "gethex": "mingw-w64-crt/gdtoa/gethex.c",
    "dmisc": "mingw-w64-crt/gdtoa/dmisc.c",
    "gmisc": "mingw-w64-crt/gdtoa/gmisc.c",
    "misc": "mingw-w64-crt/gdtoa/misc.c",
    "strtodg": "mingw-w64-crt/gdtoa/strtodg.c",
    "sum": "mingw-w64-crt/gdtoa/sum.c",
    "ulp": "mingw-w64-crt/gdtoa/ulp.c",
    "strtof": "mingw-w64-crt/gdtoa/strtof.c",
    "strtodnrp": "mingw-w64-crt/gdtoa/strtodnrp.c",
    "g_dfmt": "mingw-w64-crt/gdtoa/g_dfmt.c",
    "g__fmt": "mingw-w64-crt/gdtoa/g__fmt.c",
    "g_ffmt": "mingw-w64-crt/gdtoa/g_ffmt.c",
    "g_xfmt": "mingw-w64-crt/gdtoa/g_xfmt.c",
    "hd_init": "mingw-w64-crt/gdtoa/hd_init.c",
    "hexnan": "mingw-w64-crt/gdtoa/hexnan.c",
    "smisc": "mingw-w64-crt/gdtoa/smisc.c",
    "strtopx": "mingw-w64-crt/gdtoa/strtopx.c",
    "wcrtomb": "mingw-w64-crt/misc/wcrtomb.c",
    "mbrtowc": "mingw-w64-crt/misc/mbrtowc.c",
    "wcsnlen": "mingw-w64-crt/misc/wcsnlen.c",
    "strnlen": "mingw-w64-crt/misc/strnlen.c",
    "lc_locale_func": "mingw-w64-crt/misc/__p___mb_cur_max.c",
    "mingw_lock": "mingw-w64-crt/stdio/mingw_lock.c",
    "fseeko64": "mingw-w64-crt/stdio/fseeko64.c",
    "ftello64": "mingw-w64-crt/stdio/ftello64.c",
    "fopen64": "mingw-w64-crt/stdio/fopen64.c",
    "_vscprintf": "mingw-w64-crt/stdio/_vscprintf.c",
    "acrt_iob_func": "mingw-w64-crt/stdio/acrt_iob_func.c",
    "isnan": "mingw-w64-crt/math/isnan.c",
    "fpclassify": "mingw-w64-crt/math/fpclassify.c",
    "signbit": "mingw-w64-crt/math/signbit.c",
    "frexpl": "mingw-w64-crt/math/x86/frexpl.S",
    "mingw_matherr": "mingw-w64-crt/misc/mingw_matherr.c",
}
MSVCRT = {
    "acrt_iob_func": "mingw-w64-crt/stdio/acrt_iob_func.c",
    "onexit_table": "mingw-w64-crt/misc/onexit_table.c",
    "_vscprintf": "mingw-w64-crt/stdio/_vscprintf.c",
    "register_tls_atexit": "mingw-w64-crt/crt/tls_atexit.c",
    "mbrtowc": "mingw-w64-crt/misc/mbrtowc.c",
    "wcrtomb": "mingw-w64-crt/misc/wcrtomb.c",
    "time": "mingw-w64-crt/secapi/time.c",
    "__p__acmdln": "mingw-w64-crt/misc/__p__acmdln.c",
    "__p__wcmdln": "mingw-w64-crt/misc/__p__wcmdln.c",
    "__p__commode": "mingw-w64-crt/misc/__p__commode.c",
    "__p__fmode": "mingw-w64-crt/misc/__p__fmode.c",
    "___mb_cur_max_func": "mingw-w64-crt/misc/___mb_cur_max_func.c",
    "invalid_parameter_handler": "mingw-w64-crt/misc/invalid_parameter_handler.c",
    "lc_locale_func": "mingw-w64-crt/misc/lc_locale_func.c",
    "mingw_lock": "mingw-w64-crt/stdio/mingw_lock.c",
    "rand_s": "mingw-w64-crt/secapi/rand_s.c",
    "fseeki64": "mingw-w64-crt/stdio/fseeki64.c",
}

# Debian's short licence names as SPDX identifiers, or as LicenseRef- where SPDX has none.
SPDX = {
    "ZPL-2.1": "ZPL-2.1",
    "expat": "MIT",
    "BSD-3-clause-Lockless": "BSD-3-Clause",
    "public-domain": "LicenseRef-public-domain",
    "Lucent": "LicenseRef-Lucent",
    "David-Gay": "LicenseRef-David-Gay",
    "Keith-Marshall": "LicenseRef-Keith-Marshall",
    "Permissive-Sun": "LicenseRef-Permissive-Sun",
}
GCC_LICENSE = "GPL-3.0-or-later WITH GCC-exception-3.1"
LICENSES = {"libstdc++": GCC_LICENSE, "libgcc": GCC_LICENSE, "glibc": "LGPL-2.1-or-later"}

TITLES = {
    "libstdc++": "GCC's C++ runtime (libstdc++), linked statically",
    "libgcc": "GCC's runtime (libgcc, its unwinder and start-up objects)",
    "glibc": "The GNU C Library's start-up objects",
    "mingw-w64": "The MinGW-w64 runtime",
    "winpthreads": "MinGW-w64's winpthreads",
}

# The notice each component carries beside its texts from the copyright file: what its terms
# ask of a binary.
WHAT_APPLIES = {
    "libstdc++": (
        "GPL-3.0-or-later WITH GCC-exception-3.1. The GCC Runtime Library Exception lets a "
        "program compiled with GCC carry this code under terms of its maker's choosing; it "
        "asks for no notice. Its text, from the copyright file, follows. The same holds for "
        "the code that libstdc++'s headers put into every C++ object. Some of those headers "
        "also carry Hewlett-Packard's and Silicon Graphics' permission notices, which ask that "
        "they appear in supporting documentation; they are reproduced under \"Notices from "
        "libstdc++'s headers\" below."),
    "libgcc": (
        "GPL-3.0-or-later WITH GCC-exception-3.1: as for libstdc++, the exception asks for no "
        "notice; its text follows."),
    "glibc": (
        "LGPL-2.1-or-later. These objects' own sources add \"unlimited permission to link the "
        "compiled version of this file with other programs, and to distribute those programs "
        "without any restriction coming from the use of this file\"; the library itself is "
        "the system's and is not shipped. The copyright file's words follow."),
    "mingw-w64": (
        "Each member's stanzas from MinGW-w64's machine-readable copyright file, every one "
        "that names its source. ZPL-2.1 clause 2 asks binary redistributions to reproduce its "
        "notice in the documentation, and the Lucent and David M. Gay notices ask the same of "
        "supporting documentation: this file is that. Public-domain code asks for nothing, "
        "and is listed all the same; so are MinGW-w64's headers, whose inline functions are "
        "public domain by the same file."),
    "winpthreads": (
        "Expat, as the copyright file says of winpthreads; its notice asks to be included "
        "with copies of the software, and is."),
}


def read(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except OSError:
        return None


def linked_objects(link_map, build_dir):
    """Every object that the link took from outside the build: start-up objects and members."""
    objects = []
    with open(link_map, encoding="utf-8", errors="replace") as file:
        text = file.read()
    # The members come first, each at the start of a line, with what needed it after it.
    section = re.search(r"^Archive member included.*?\n\n(.*?)\n\n", text, re.S | re.M)
    if section:
        objects += re.findall(r"^(\S.*?\.a\([^)]*\))", section.group(1), re.M)
    objects += re.findall(r"^LOAD (.+\.o(?:bj)?)$", text, re.M)
    outside = []
    for item in objects:
        archive = item.split("(", 1)[0]
        if not os.path.isabs(archive) or os.path.realpath(archive).startswith(build_dir + os.sep):
            continue
        outside.append(item)
    return sorted(set(outside))


def classify(item):
    for pattern, component, source in RULES:
        match = re.search(pattern, item)
        if match:
            try:
                return component, source(match) if source else None
            except KeyError:
                return None, None
    return None, None


def stanzas(text):
    """A machine-readable copyright file's paragraphs, as dicts, with continuation lines."""
    paragraphs = []
    for block in text.split("\n\n"):
        fields = {}
        key = None
        for line in block.splitlines():
            if line[:1].isspace() and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        if fields:
            paragraphs.append(fields)
    return paragraphs


def license_text(paragraphs, name, inline):
    """A stanza's licence: its own text, or the stand-alone License paragraph of that name."""
    lines = inline.split("\n")[1:]
    if any(line.strip() for line in lines):
        return "\n".join(lines)
    for paragraph in paragraphs:
        if "Files" not in paragraph and paragraph.get("License", "").split("\n")[0] == name:
            return "\n".join(paragraph["License"].split("\n")[1:])
    return ""


def matching_stanzas(paragraphs, source):
    found = []
    for paragraph in paragraphs:
        patterns = paragraph.get("Files", "").split()
        if any(fnmatch.fnmatchcase(source, pattern) for pattern in patterns):
            found.append(paragraph)
    return found


def undent(text):
    return "\n".join(line[1:] if line.startswith(" ") else line for line in text.split("\n")) \
        .replace("\n.\n", "\n\n")


def gcc_texts(text):
    """The runtime libraries' paragraph and the GCC Runtime Library Exception itself, or the
    whole file where it is not laid out as Debian 12's is."""
    if "The following runtime libraries are licensed" not in text or \
            "GCC RUNTIME LIBRARY EXCEPTION" not in text:
        return text.rstrip()
    start = text.index("The following runtime libraries are licensed")
    listing = text[start:text.index("\n\n", text.index(" - ", start))]
    exception_start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    exception_end = text.index("\n\n\n", exception_start) if "\n\n\n" in text[exception_start:] \
        else len(text)
    return listing + "\n\n" + text[exception_start:exception_end].rstrip()


def glibc_text(text):
    """The paragraph on most of the GNU C Library, or the whole file where there is none."""
    start = text.find("* Most of the GNU C library")
    if start < 0:
        return text.rstrip()
    end = text.find("\n* ", start + 1)
    return text[start:end if end >= 0 else len(text)].rstrip()


def header_notices(compiler):
    """Hewlett-Packard's and Silicon Graphics' notices, as libstdc++'s own headers carry them."""
    search = subprocess.run([compiler, "-E", "-x", "c++", "-v", "-"], input="",
                            capture_output=True, text=True, check=False).stderr
    for root in re.findall(r"^ (/\S+/include/c\+\+(?:/[0-9][^/\s]*)?)$", search, re.M):
        path = os.path.join(root, "bits", "stl_algobase.h")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as file:
            text = file.read()
        block = re.search(r"/\*\n \*\n( \* Copyright \(c\) 1994\n.*?)\*/", text, re.S)
        if block:
            return ["\n".join(line[3:] for line in block.group(1).rstrip().splitlines())
                    .strip("\n")]
    return []


def main(argv):
    strict = "--strict" in argv
    argv = [item for item in argv if item != "--strict"]
    out, build_dir, compiler, linker = argv[1], os.path.realpath(argv[2]), argv[3], argv[4]
    binaries = [item.split("=", 1) for item in argv[5:]]
    uncovered = []
    components = {}
    for name, link_map in binaries:
        for item in linked_objects(link_map, build_dir):
            component, source = classify(item)
            if component is None:
                uncovered.append("%s: %s" % (name, item))
                continue
            entry = components.setdefault(component, {"binaries": set(), "items": {},
                                                      "where": {}, "package": None})
            entry["binaries"].add(name)
            entry["items"].setdefault(item, source)
            entry["where"].setdefault(item, set()).add(name)
            if entry["package"] is None:
                package = debian.package_of(item.split("(", 1)[0])
                entry["package"] = (package, debian.query(package, "${Version}"))
    if uncovered:
        sys.stderr.write("notices: the link took objects that no notice covers; add them to "
                         "packaging/notices.py:\n  " + "\n  ".join(uncovered) + "\n")
        if strict:
            return 1

    lines = ["Third-party notices", "", "The binaries of this archive hold code of the "
             "components below, besides qor's own (LICENSE). The list comes from their links: "
             "every object that the linker took from outside qor is named under its "
             "component, with the Debian package that installed it.", ""]
    for component in sorted(components):
        entry = components[component]
        package, version = entry["package"]
        lines += ["=" * 78, TITLES[component], "=" * 78, "",
                  "In: " + ", ".join(sorted(entry["binaries"])),
                  "From: %s %s" % (package, version), "", WHAT_APPLIES[component], "",
                  "Objects:"]
        for item in sorted(entry["items"], key=lambda item: os.path.basename(item)):
            name = os.path.basename(item.split("(", 1)[0])
            member = "(" + item.split("(", 1)[1] if "(" in item else ""
            lines.append("  %s%s  [%s]" % (name, member, ", ".join(sorted(entry["where"][item]))))
        lines.append("")
        copyright_text = read("/usr/share/doc/%s/copyright" % package) if package else None
        if copyright_text is None:
            lines += ["(The build machine has no Debian copyright file for these objects: "
                      "their licence texts are the component's own.)", ""]
        elif component in ("libstdc++", "libgcc"):
            lines += [gcc_texts(copyright_text), ""]
        elif component == "glibc":
            lines += [glibc_text(copyright_text), ""]
        else:
            paragraphs = stanzas(copyright_text)
            seen = []
            names = []
            for item, source in sorted(entry["items"].items()):
                for paragraph in matching_stanzas(paragraphs, source):
                    key = (paragraph["Copyright"], paragraph["License"].split("\n")[0])
                    if key in seen:
                        continue
                    seen.append(key)
                    name = key[1]
                    if name not in names:
                        names.append(name)
                    text = license_text(paragraphs, name, paragraph["License"])
                    lines += ["Copyright: " + undent(paragraph["Copyright"]),
                              "License: " + name, undent(text), ""]
            LICENSES[component] = " AND ".join(SPDX.get(name, "LicenseRef-" + name)
                                               for name in names)
    if uncovered:
        lines += ["=" * 78, "Objects that no notice covers yet", "=" * 78, ""] + \
            ["  " + item for item in uncovered] + [""]
    # Every binary here is C++, compiled against libstdc++'s headers.
    lines += ["=" * 78, "Notices from libstdc++'s headers", "=" * 78, "",
              "The templates of libstdc++'s headers are compiled into every C++ object; some "
              "of those headers carry these notices, which ask to appear in supporting "
              "documentation.", ""]
    for notice in header_notices(compiler):
        lines += [notice, ""]
    with open(out + ".new", "w", encoding="utf-8") as file:
        file.write("\n".join(lines).rstrip() + "\n")
    record = {"binaries": sorted(name for name, _ in binaries), "components": [], "tools": []}
    for role, path in (("compiler", compiler), ("linker", linker)):
        package = debian.package_of(path)
        record["tools"].append({"role": role, "path": path, "package": package,
                                "version": debian.query(package, "${Version}"),
                                "arch": debian.query(package, "${Architecture}")})
    for component in sorted(components):
        entry = components[component]
        package, version = entry["package"]
        record["components"].append({
            "name": component, "title": TITLES[component], "package": package,
            "version": version, "arch": debian.query(package, "${Architecture}"),
            "license": LICENSES.get(component, "NOASSERTION"),
            "objects": {binary: sorted(os.path.basename(item.split("(", 1)[0]) +
                                       ("(" + item.split("(", 1)[1] if "(" in item else "")
                                       for item, where in entry["where"].items()
                                       if binary in where)
                        for binary in sorted(entry["binaries"])}})
    with open(out + ".json.new", "w", encoding="utf-8") as file:
        json.dump(record, file, indent=2, sort_keys=True)
        file.write("\n")
    os.replace(out + ".json.new", out + ".json")
    os.replace(out + ".new", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
