# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Every custom command of the build is VERBATIM. Without it, CMake writes a command's
arguments into the Makefiles for the shell with its spaces escaped but not its "(" or its
quotes, so a clone whose folder is named "qor (2)" fails to build.

Usage: check_cmake.py SOURCE_DIR FOLDER...
"""
import os
import re
import sys

CALL = re.compile(r"\b(add_custom_command|add_custom_target)\s*\(", re.IGNORECASE)


def code_of(text):
    """The text with its comments and quoted strings blanked, keeping every offset."""
    out = []
    at = 0
    while at < len(text):
        char = text[at]
        if char == '"':
            end = at + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            out.append('"' + re.sub(r"[^\n]", " ", text[at + 1:end]) + '"')
            at = end + 1
        elif char == "#":
            end = text.find("\n", at)
            end = len(text) if end < 0 else end
            out.append(" " * (end - at))
            at = end
        else:
            out.append(char)
            at += 1
    return "".join(out)[:len(text)]


def findings(path):
    with open(path, encoding="utf-8") as file:
        code = code_of(file.read())
    for call in CALL.finditer(code):
        depth, end = 1, call.end()
        while end < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[end], 0)
            end += 1
        words = code[call.end():end - 1].split()
        if "COMMAND" in words and "VERBATIM" not in words:
            line = code.count("\n", 0, call.start()) + 1
            yield "%s:%d: %s runs a command without VERBATIM" % (path, line, call.group(1))


def main():
    source_dir, folders = sys.argv[1], sys.argv[2:]
    os.chdir(source_dir)
    files = ["CMakeLists.txt"]
    for folder in folders:
        for root, _, names in os.walk(folder):
            files += [os.path.join(root, name) for name in names
                      if name == "CMakeLists.txt" or name.endswith(".cmake")]
    found = [finding for path in sorted(files) for finding in findings(path)]
    for finding in found:
        print(finding, file=sys.stderr)
    if found:
        sys.exit(1)
    print("lint: the custom commands of %d CMake files are VERBATIM" % len(files))


if __name__ == "__main__":
    main()
