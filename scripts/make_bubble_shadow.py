#!/usr/bin/env python3
"""Writes the status bubble's pre-blurred shadow for both themes: a rounded
rectangle (radius 12) blurred by 24 px (Gaussian sigma 12), in a square
image whose 36 px borders are the BorderImage's fixed slices (the scene graph
of the tests draws no shader effects, so the blur is baked here).

    make_bubble_shadow.py OUT_DIR
"""
import math
import struct
import sys
import zlib

BLUR, RADIUS = 24, 12
MARGIN = BLUR + RADIUS          # slice border
SIZE = 2 * MARGIN + 2           # two stretchable middle pixels
SIGMA = BLUR / 2


def mask():
    inner0, inner1 = BLUR, SIZE - BLUR   # the rectangle before blurring

    def inside(x, y):
        cx = min(max(x, inner0 + RADIUS), inner1 - RADIUS)
        cy = min(max(y, inner0 + RADIUS), inner1 - RADIUS)
        return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2 and inner0 <= x < inner1 and inner0 <= y < inner1

    grid = [[1.0 if inside(x + 0.5, y + 0.5) else 0.0 for x in range(SIZE)] for y in range(SIZE)]
    reach = int(3 * SIGMA)
    kernel = [math.exp(-(i * i) / (2 * SIGMA * SIGMA)) for i in range(-reach, reach + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]

    def blur_rows(rows):
        out = []
        for row in rows:
            out.append([sum(kernel[i + reach] * row[x + i] for i in range(-reach, reach + 1)
                            if 0 <= x + i < SIZE) for x in range(SIZE)])
        return out

    grid = blur_rows(grid)
    grid = [list(col) for col in zip(*blur_rows([list(col) for col in zip(*grid)]))]
    return grid


def write_png(path, colour, alpha, grid):
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *colour, round(alpha * v * 255)) for v in row)
                   for row in grid)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    grid = mask()
    write_png(f"{sys.argv[1]}/bubble-shadow-dark.png", (0, 0, 0), 0xB3 / 255, grid)
    write_png(f"{sys.argv[1]}/bubble-shadow-light.png", (14, 30, 29), 0x66 / 255, grid)


if __name__ == "__main__":
    main()
