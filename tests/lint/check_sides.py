# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""qor-call's files stay on the side of the process that runs them. host/child/ is the
child's, where the library's code runs; host/shared/ is both processes'; host/main.cpp is the
entry, which both pass through; every other file of host/ is the parent's. Each source that
the build lists for a side lies in that side's place, and each file's includes keep to its
side: the parent includes none of the child's headers, the child none of the parent's, and
the shared files only each other. Planted copies of the tree then show each rule failing.

Usage: check_sides.py SOURCE_DIR WORK_DIR --child FILE... --parent FILE... --shared FILE...
  (the files relative to host/, as host/CMakeLists.txt lists them)
"""

import os
import re
import shutil
import sys

from qortest import arguments, check, finish

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ENTRY = "main.cpp"


def side(name):
    """The side of a file of host/, by its place."""
    if name.startswith("child/"):
        return "child"
    if name.startswith("shared/"):
        return "shared"
    return "entry" if name == ENTRY else "parent"


def side_of_include(include, host):
    """The side of an included header of host/, or None for one outside it (the library's
    rules, a generated header, a system's)."""
    if include.startswith(("child/", "shared/")) or os.path.isfile(os.path.join(host, include)):
        return side(include)
    return None


# Which sides' headers each side may include.
ALLOWED = {"parent": {"parent", "shared"}, "child": {"child", "shared"}, "shared": {"shared"},
           "entry": {"parent", "child", "shared"}}


def findings(source_dir, listed):
    host = os.path.join(source_dir, "host")
    found = []
    for wanted, names in listed.items():
        for name in names:
            if side(name) != wanted:
                found.append("host/%s is listed as the %s's, but lies in the %s's place" %
                             (name, wanted, side(name)))
    for folder, _, files in os.walk(host):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            name = os.path.relpath(os.path.join(folder, file), host).replace(os.sep, "/")
            with open(os.path.join(folder, file), encoding="utf-8") as stream:
                text = stream.read()
            for include in INCLUDE.findall(text):
                other = side_of_include(include, host)
                if other is not None and other not in ALLOWED[side(name)]:
                    found.append("host/%s, the %s's, includes %s, the %s's" %
                                 (name, side(name), include, other))
    return found


def planted(source_dir, work, change):
    """The findings in a copy of host/ changed by `change(host)`."""
    copy = os.path.join(work, "tree")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(os.path.join(source_dir, "host"), os.path.join(copy, "host"))
    change(os.path.join(copy, "host"))
    return findings(copy, {})


def prepend(path, line):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    with open(path, "w", encoding="utf-8") as file:
        file.write(line + "\n" + text)


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}),
                     ("--child", {"nargs": "+", "required": True}),
                     ("--parent", {"nargs": "+", "required": True}),
                     ("--shared", {"nargs": "+", "required": True}))
    listed = {"child": args.child, "parent": args.parent, "shared": args.shared}
    found = findings(args.source_dir, listed)
    check(not found, "every file of host/ keeps to its side: %d of the child's, %d of the "
          "parent's, %d shared" % (len(args.child), len(args.parent), len(args.shared)),
          "\n".join(found))
    os.makedirs(args.work_dir, exist_ok=True)
    for what, change, expected in [
            ("the parent including the child's header",
             lambda host: prepend(os.path.join(host, "check.cpp"), '#include "child/child.h"'),
             "host/check.cpp, the parent's, includes child/child.h, the child's"),
            ("the child including the parent's header",
             lambda host: prepend(os.path.join(host, "child", "check.cpp"), '#include "inspect.h"'),
             "host/child/check.cpp, the child's, includes inspect.h, the parent's"),
            ("a shared file including the child's header",
             lambda host: prepend(os.path.join(host, "shared", "protocol.cpp"),
                                  '#include "child/library.h"'),
             "host/shared/protocol.cpp, the shared's, includes child/library.h, the child's")]:
        got = planted(args.source_dir, args.work_dir, change)
        check(got == [expected], "planted %s: %s" % (what, "; ".join(got) or "nothing found"))
    misplaced = findings(args.source_dir, {"parent": ["child/check.cpp"]})
    check(misplaced == ["host/child/check.cpp is listed as the parent's, but lies in the "
                        "child's place"],
          "planted a child's file listed as the parent's: %s" % "; ".join(misplaced))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
