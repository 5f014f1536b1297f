#!/usr/bin/env python3
"""Writes stand-in mascot sprite sheets (dark and light), 2448 x 400 px:
72 x 16 cells of 34 x 25 px, each framed and showing its row over its column
in a 3 x 5 pixel digit font, so a screenshot or test tells which cell shows.

    make_mascot_stand_in.py OUT_DIR
"""
import struct
import sys
import zlib

CELL_W, CELL_H, COLS, ROWS = 34, 25, 72, 16
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def sheet(ink, frame, fill):
    width, height = CELL_W * COLS, CELL_H * ROWS
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def put(x, y, colour):
        pixels[y][x] = colour

    def text(x, y, value):
        for digit in value:
            for dy, line in enumerate(DIGITS[digit]):
                for dx, bit in enumerate(line):
                    if bit == "1":
                        put(x + dx, y + dy, ink)
            x += 4

    for row in range(ROWS):
        for col in range(COLS):
            x0, y0 = col * CELL_W, row * CELL_H
            for y in range(y0 + 1, y0 + CELL_H - 1):
                for x in range(x0 + 1, x0 + CELL_W - 1):
                    edge = y in (y0 + 1, y0 + CELL_H - 2) or x in (x0 + 1, x0 + CELL_W - 2)
                    put(x, y, frame if edge else fill)
            text(x0 + 4, y0 + 4, str(row))
            text(x0 + 4, y0 + 14, str(col))
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in line) for line in pixels)
    return width, height, raw


def write_png(path, width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    write_png(f"{out}/mascot-dark.png", *sheet((143, 227, 209, 255), (45, 68, 71, 255), (29, 45, 48, 255)))
    write_png(f"{out}/mascot-light.png", *sheet((13, 117, 102, 255), (192, 206, 203, 255), (228, 236, 235, 255)))


if __name__ == "__main__":
    main()
