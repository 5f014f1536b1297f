#!/usr/bin/env python3
"""Writes the pre-blurred shadows that BorderImages stretch (the scene graph
of the tests draws no shader effects, so the blur is baked here):

- the status bubble's (and the selection bar's), for both themes: a rounded
  rectangle (radius 12) blurred by 24 px (Gaussian sigma 12), in a square
  image whose 36 px borders are the fixed slices;
- the viewer's page sheet: radius 2 blurred by 60 px (sigma 30), black at
  0xb3 in both themes, with 62 px slices;
- the modal cards' (dialogs and notices), for both themes: radius 18
  blurred by 60 px, with 78 px slices.

    make_bubble_shadow.py OUT_DIR
"""
import math
import struct
import sys
import zlib


def mask(blur, radius):
    margin = blur + radius          # slice border
    size = 2 * margin + 2           # two stretchable middle pixels
    sigma = blur / 2
    inner0, inner1 = blur, size - blur   # the rectangle before blurring

    def inside(x, y):
        cx = min(max(x, inner0 + radius), inner1 - radius)
        cy = min(max(y, inner0 + radius), inner1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and inner0 <= x < inner1 and inner0 <= y < inner1

    grid = [[1.0 if inside(x + 0.5, y + 0.5) else 0.0 for x in range(size)] for y in range(size)]
    reach = int(3 * sigma)
    kernel = [math.exp(-(i * i) / (2 * sigma * sigma)) for i in range(-reach, reach + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]

    def blur_rows(rows):
        out = []
        for row in rows:
            out.append([sum(kernel[i + reach] * row[x + i] for i in range(-reach, reach + 1)
                            if 0 <= x + i < size) for x in range(size)])
        return out

    grid = blur_rows(grid)
    grid = [list(col) for col in zip(*blur_rows([list(col) for col in zip(*grid)]))]
    return grid


def write_png(path, colour, alpha, grid):
    size = len(grid)
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *colour, round(alpha * v * 255)) for v in row)
                   for row in grid)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    grid = mask(24, 12)
    write_png(f"{sys.argv[1]}/bubble-shadow-dark.png", (0, 0, 0), 0xB3 / 255, grid)
    write_png(f"{sys.argv[1]}/bubble-shadow-light.png", (14, 30, 29), 0x66 / 255, grid)
    write_png(f"{sys.argv[1]}/page-shadow.png", (0, 0, 0), 0xB3 / 255, mask(60, 2))
    card = mask(60, 18)
    write_png(f"{sys.argv[1]}/card-shadow-dark.png", (0, 0, 0), 0xB3 / 255, card)
    write_png(f"{sys.argv[1]}/card-shadow-light.png", (14, 30, 29), 0x66 / 255, card)


if __name__ == "__main__":
    main()
