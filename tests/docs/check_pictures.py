# SPDX-FileCopyrightText: 2026 The qor developers
# SPDX-License-Identifier: MIT
"""The guides' pictures, drawn as SVG text in docs/: each one parses, renders with
rsvg-convert to an image that is not empty, says what it shows in its own title and
description, and is shown by a guide with alternative text. The picture of the Call Library
Function Node holds, field by field, the values that the tables of docs/labview.md give; a
value planted into a copy of either is found. In the picture of the releasing way, free takes
the address only from MoveBlock's pass-through terminal, which orders it after the copy; a
copy wired from the branch instead is found.

With --archive, the files that the picture of the archives names for that archive (by its
folder's name, qor-VERSION-TARGET) are all in that unpacked archive.

Usage: check_pictures.py SOURCE_DIR WORK_DIR [--archive UNPACKED_ARCHIVE]
Exits 77 (skipped) when rsvg-convert is missing.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

from qortest import arguments, check, finish, skip

SVG = "{http://www.w3.org/2000/svg}"
NODE = "labview-node.svg"
RELEASING = "labview-releasing.svg"


def drawn(png):
    """Whether a PNG that rsvg-convert wrote shows anything: some byte of its pixels is not
    zero (a blank, transparent image is zeros, whatever each row's filter)."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    at, data, width, depth = 8, b"", 0, 4
    while at + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width = struct.unpack(">I", body[:4])[0]
            depth = {6: 4, 2: 3, 0: 1, 4: 2}.get(body[9], 4)
        elif kind == b"IDAT":
            data += body
        at += 12 + length
    pixels = zlib.decompress(data) if data else b""
    stride = width * depth + 1
    return width > 0 and any(any(pixels[row + 1:row + stride])
                             for row in range(0, len(pixels), stride))


def text_of(element):
    return re.sub(r"\s+", " ", "".join(element.itertext())).strip()


def picture_fields(svg_text):
    """The node picture's fields: each group of class "field", as the tuple of its texts."""
    root = ElementTree.fromstring(svg_text)
    return [tuple(text_of(t) for t in group.iter(SVG + "text"))
            for group in root.iter(SVG + "g") if group.get("class") == "field"]


def plain(cell):
    """A cell of a Markdown table as its words read: no marks, no note in parentheses."""
    cell = re.sub(r"\*\*|`", "", cell)
    return re.sub(r"\s*\([^)]*\)$", "", cell).strip()


def guide_fields(guide_text):
    """The rows of the guide's Function and Parameters tables: (field, setting) and
    (parameter, type, string format)."""
    fields = []
    for tab, columns in (("Function", 2), ("Parameters", 3)):
        table = re.search(r"\*\*%s\*\* tab:\n\n((?:\|.*\n)+)" % tab, guide_text)
        if not table:
            return None
        for line in table[1].splitlines()[2:]:
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            fields.append(tuple(plain(cell) for cell in cells[:columns]))
    return fields


def node_agrees(svg_text, guide_text):
    """What differs between the node's picture and the guide's tables: empty when nothing."""
    drawn_fields, written = picture_fields(svg_text), guide_fields(guide_text)
    if written is None:
        return ["docs/labview.md has no **Function** tab: or **Parameters** tab: table"]
    return (["the picture lacks %s" % " / ".join(f) for f in written if f not in drawn_fields] +
            ["the guide lacks %s" % " / ".join(f) for f in drawn_fields if f not in written])


def wire_ends(element):
    """The first and the last point of a line or a polyline."""
    if element.tag == SVG + "line":
        return ((float(element.get("x1")), float(element.get("y1"))),
                (float(element.get("x2")), float(element.get("y2"))))
    numbers = [float(n) for n in re.split(r"[\s,]+", element.get("points", "").strip()) if n]
    points = list(zip(numbers[0::2], numbers[1::2]))
    return (points[0], points[-1]) if points else None


def touches(point, box, slack=4):
    """Whether a point lies on or in a box (x, y, width, height), give or take the arrow."""
    x, y, width, height = box
    return (x - slack <= point[0] <= x + width + slack and
            y - slack <= point[1] <= y + height + slack)


def release_order(svg_text):
    """What lets free run before MoveBlock in the releasing picture: empty when every address
    wire that reaches free starts at MoveBlock, and one does."""
    root = ElementTree.fromstring(svg_text)
    boxes = {rect.get("id"): tuple(float(rect.get(k)) for k in ("x", "y", "width", "height"))
             for rect in root.iter(SVG + "rect") if rect.get("id", "").startswith("node-")}
    if "node-free" not in boxes or "node-MoveBlock" not in boxes:
        return ["the picture names no node-free or node-MoveBlock box"]
    into_free = [ends for element in root.iter()
                 if element.get("class") == "address" and (ends := wire_ends(element))
                 and touches(ends[1], boxes["node-free"])]
    if not into_free:
        return ["no address wire reaches free"]
    return ["the address wire into free starts at %s, not at MoveBlock" % (start,)
            for start, _ in into_free if not touches(start, boxes["node-MoveBlock"])]


def check_archive(docs, unpacked):
    """Every file that the picture shows for this archive's target is in it."""
    match = re.match(r"qor-([0-9.]+)-(.+)$", os.path.basename(os.path.normpath(unpacked)))
    version, target = match[1], match[2]
    with open(os.path.join(docs, "archive-files.svg"), encoding="utf-8") as file:
        root = ElementTree.fromstring(file.read())
    for group in root.iter(SVG + "g"):
        texts = list(group.iter(SVG + "text"))
        if not texts or not re.match(r"qor-VERSION-%s\." % re.escape(target), text_of(texts[0])):
            continue
        named = [text_of(t).replace("VERSION", version).replace("MAJOR", version.split(".")[0])
                 for t in texts if t.get("class") == "file"]
        missing = [name for name in named if not os.path.lexists(os.path.join(unpacked, name))]
        check(named and not missing, "the %d files that the picture shows for %s are in its "
              "archive" % (len(named), target), ", ".join(missing))
        return
    skip("the picture of the archives shows none for %s" % target)


def main():
    args = arguments(__doc__, ("source_dir", {}), ("work_dir", {}),
                     ("--archive", {"default": ""}))
    if not shutil.which("rsvg-convert"):
        skip("rsvg-convert is missing (script/bootstrap installs librsvg2-bin)")
    docs = os.path.join(args.source_dir, "docs")
    if args.archive:
        check_archive(docs, args.archive)
        return finish()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    guides = ""
    for markdown in sorted(glob.glob(os.path.join(args.source_dir, "*.md")) +
                           glob.glob(os.path.join(docs, "*.md"))):
        with open(markdown, encoding="utf-8") as file:
            guides += file.read()
    pictures = sorted(glob.glob(os.path.join(docs, "*.svg")))
    check(NODE in [os.path.basename(p) for p in pictures], "docs/ has the node's picture")
    for picture in pictures:
        name = os.path.basename(picture)
        with open(picture, encoding="utf-8") as file:
            svg_text = file.read()
        try:
            root = ElementTree.fromstring(svg_text)
        except ElementTree.ParseError as error:
            check(False, "%s parses: %s" % (name, error))
            continue
        rendered = subprocess.run(["rsvg-convert", "-f", "png", picture], capture_output=True,
                                  check=False, timeout=60)
        check(rendered.returncode == 0 and drawn(rendered.stdout),
              "%s renders to an image that shows something" % name,
              rendered.stderr.decode("utf-8", "replace"))
        title, desc = root.find(SVG + "title"), root.find(SVG + "desc")
        check(title is not None and desc is not None and len(text_of(desc).split()) >= 12,
              "%s says what it shows, in its title and description" % name)
        shown = re.findall(r"!\[([^\]]*)\]\((?:docs/)?%s\)" % re.escape(name), guides)
        check(shown and all(len(alt.split()) >= 8 for alt in shown),
              "%s is shown by a guide, with alternative text: %s" % (name, " | ".join(shown)))

    with open(os.path.join(docs, NODE), encoding="utf-8") as file:
        node = file.read()
    with open(os.path.join(docs, "labview.md"), encoding="utf-8") as file:
        guide = file.read()
    differences = node_agrees(node, guide)
    check(not differences, "the node's picture holds the values of labview.md's tables, "
          "field by field: %d fields" % len(guide_fields(guide) or []), "\n".join(differences))
    # A value changed in either is found.
    for what, planted_node, planted_guide in (
            ("the picture's function name", node.replace(">QOR_Function<", ">QOR_Functon<"),
             guide),
            ("the guide's thread", node,
             guide.replace("| **Run in any thread** |", "| **Run in UI thread** |"))):
        changed = planted_node != node or planted_guide != guide
        found = node_agrees(planted_node, planted_guide)
        check(changed and found, "planted, %s is found: %s" % (what, "; ".join(found)))

    with open(os.path.join(docs, RELEASING), encoding="utf-8") as file:
        releasing = file.read()
    problems = release_order(releasing)
    check(not problems, "the releasing picture's free takes the address from MoveBlock, "
          "so it runs after the copy", "\n".join(problems))
    # The wire from the branch, which lets free run first, is found.
    planted = re.sub(r'(class="address" points=")[^"]*(" [^>]*>\s*<text[^>]*>the address, '
                     r'passed through)', r"\g<1>400,165 400,300 558,300\g<2>", releasing)
    found = release_order(planted)
    check(planted != releasing and found, "planted, a free wired from the branch is found: %s"
          % "; ".join(found))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
