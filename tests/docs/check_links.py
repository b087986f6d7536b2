# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""Fails when a link of a Markdown file points nowhere: a relative path with no file or folder
there, or an `#anchor` that no heading of its target gives, by GitHub's rules for anchors.

    check_links.py ROOT    every Markdown file under ROOT (a source tree, or an unpacked
                           release archive); a top-level build/ is no part of a tree

Links to other sites are not followed: a test has no network. Code blocks and code spans are
not text, so what looks like a link in them is none. Prints a line for each Markdown file,
one for each broken link as FILE:LINE, and the count; exits 1 if a link was broken.
"""

import os
import re
import sys
import unicodedata
from urllib.parse import unquote

from guides import markdown_files
from qortest import arguments, check, finish

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:(?!\n\n).)+?\1", re.S)
# [text](target "title") and ![alt](target); the text may hold one level of brackets.
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:[ \t]*(<[^>]*>|\S+)", re.M)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def text_lines(path):
    """(number, line) of every line outside fenced code blocks."""
    fence = None
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            match = FENCE.match(line)
            if fence is None and match:
                fence = match.group(1)
            elif fence is not None:
                if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence) \
                        and not line.strip()[len(match.group(1)):]:
                    fence = None
            else:
                yield number, line.rstrip("\n")


def slug(heading):
    """The anchor GitHub gives a heading: its text as shown, in lower case, with punctuation
    dropped and each space a hyphen."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link shows its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "")
    text = re.sub(r"(\*{1,3}|(?<!\w)_{1,3}|_{1,3}(?!\w))", "", text)
    kept = "".join(c for c in text.lower()
                   if c in " -_" or unicodedata.category(c)[0] in "LNM")
    return kept.replace(" ", "-")


def anchors(path):
    """Every anchor of a Markdown file; the second of two equal headings gets `-1`, the third
    `-2`."""
    seen, result = {}, set()
    for _, line in text_lines(path):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        anchor = base
        while anchor in result:
            seen[base] = seen.get(base, 0) + 1
            anchor = "%s-%d" % (base, seen[base])
        result.add(anchor)
    return result


def links(path):
    """(line, target) of every link; a link's text may run over lines, as Markdown allows."""
    lines = {number: line for number, line in text_lines(path)}
    text = "\n".join(lines.get(n, "") for n in range(1, max(lines, default=0) + 1))
    # Code spans become blanks of the same length, so that offsets still tell the line.
    text = CODE_SPAN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    found = [(m.start(), m.group(1)) for m in INLINE.finditer(text)]
    found += [(m.start(), m.group(1)) for m in REFERENCE.finditer(text)]
    for offset, target in sorted(found):
        yield text.count("\n", 0, offset) + 1, target.strip("<>")


def problem(root, path, target, cache):
    """What is wrong with one link, or None."""
    if SCHEME.match(target):
        return None
    location, _, anchor = target.partition("#")
    if location:
        resolved = os.path.normpath(os.path.join(os.path.dirname(path), unquote(location)))
        if os.path.relpath(resolved, root).startswith(os.pardir):
            return "it leads out of %s" % root
        if not os.path.exists(resolved):
            return "there is no %s" % os.path.relpath(resolved, root)
    else:
        resolved = path
    if anchor:
        if not resolved.endswith(".md") or not os.path.isfile(resolved):
            return "#%s names a heading, but %s is no Markdown file" % (
                anchor, os.path.relpath(resolved, root))
        if resolved not in cache:
            cache[resolved] = anchors(resolved)
        if unquote(anchor) not in cache[resolved]:
            return "%s has no heading whose anchor is #%s" % (os.path.relpath(resolved, root), anchor)
    return None


def main():
    args = arguments(__doc__, ("root", {}))
    if not os.path.isdir(args.root):
        check(False, "%s is no folder" % args.root)
        return finish()
    root = os.path.abspath(args.root)
    cache = {}
    for path in markdown_files(root):
        name = os.path.relpath(path, root)
        found = list(links(path))
        broken = 0
        for number, target in found:
            why = problem(root, path, target, cache)
            if why:
                broken += 1
                check(False, "%s:%d: (%s): %s" % (name, number, target, why))
        if not broken:
            check(True, "%s: its %d links hold" % (name, len(found)))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
