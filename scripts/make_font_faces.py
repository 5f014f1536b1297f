#!/usr/bin/python3
"""Makes the six static Mona Sans faces the window embeds.

Input: the folder holding the three variable subsets of the published
package (latin, latin-ext, vietnamese; axes wdth 75-125 and wght 200-900).
Output: six TrueType files in the output folder. Each face is the three
subsets instanced at one (wght, wdth) point and merged, with the name table,
usWeightClass and usWidthClass set so that a font database resolves the
family and weight the window asks for.

Run with Debian's interpreter (python3-fonttools, python3-brotli): the first
python3 on PATH may lack them.

    make_font_faces.py SOURCE_DIR OUTPUT_DIR
"""

import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

SUBSETS = ("latin", "latin-ext", "vietnamese")

# (file stem, family, style, wght, wdth, usWidthClass)
FACES = (
    ("MonaSans-Bold", "Mona Sans", "Bold", 700, 100, 5),
    ("MonaSans-Medium", "Mona Sans", "Medium", 500, 100, 5),
    ("MonaSans-Regular", "Mona Sans", "Regular", 400, 100, 5),
    ("MonaSans-SemiBold", "Mona Sans", "SemiBold", 600, 100, 5),
    ("MonaSansExpanded-Bold", "Mona Sans Expanded", "Bold", 700, 125, 7),
    ("MonaSansSemiExpanded-SemiBold", "Mona Sans SemiExpanded", "SemiBold", 600, 112.5, 6),
)

# Tables that only make sense in a variable font or that the merger cannot
# combine; a static face does without them.
DROPPED_TABLES = ("STAT", "MVAR", "HVAR", "gvar", "fvar", "avar", "cvar")


def instance(path, wght, wdth):
    font = TTFont(path)
    static = instancer.instantiateVariableFont(font, {"wght": wght, "wdth": wdth})
    for tag in DROPPED_TABLES:
        if tag in static:
            del static[tag]
    return static


def set_names(font, family, style, weight, width_class):
    name = font["name"]
    # Keep only the names a static face needs, in the Windows and Mac
    # platforms both, so every font database reads the same family.
    keep = {0, 3, 5, 7, 8, 9, 11, 12, 13, 14}
    name.names = [n for n in name.names if n.nameID in keep]
    full = family if style == "Regular" else f"{family} {style}"
    postscript = f"{family.replace(' ', '')}-{style}"
    for name_id, text in (
        (1, family),
        (2, style),
        (4, full),
        (6, postscript),
        (16, family),
        (17, style),
    ):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    name.setName(f"{postscript};static", 3, 3, 1, 0x409)

    os2 = font["OS/2"]
    os2.usWeightClass = weight
    os2.usWidthClass = width_class
    bold = weight >= 700
    # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular; bit 8 (WWS)
    # would make some readers prefer names this face no longer has.
    selection = os2.fsSelection & ~((1 << 0) | (1 << 5) | (1 << 6) | (1 << 8))
    if bold:
        selection |= 1 << 5
    elif weight == 400:
        selection |= 1 << 6
    os2.fsSelection = selection
    font["head"].macStyle = 1 if bold else 0


def make_face(source_dir, out_dir, stem, family, style, wght, wdth, width_class):
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for subset in SUBSETS:
            src = os.path.join(source_dir, f"mona-sans-{subset}-wdth-normal.woff2")
            static = instance(src, wght, wdth)
            static.flavor = None
            part = os.path.join(tmp, f"{subset}.ttf")
            static.save(part)
            parts.append(part)
        merged = Merger().merge(parts)
    set_names(merged, family, style, wght, width_class)
    target = os.path.join(out_dir, f"{stem}.ttf")
    merged.save(target + ".part")
    os.replace(target + ".part", target)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    source_dir, out_dir = argv[1], argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for stem, family, style, wght, wdth, width_class in FACES:
        make_face(source_dir, out_dir, stem, family, style, wght, wdth, width_class)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
