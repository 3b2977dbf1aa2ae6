#!/usr/bin/env python3
"""Draws the gallery's row pictures as RGBA PNG files (standard library only).

Run from this folder: python3 draw_pictures.py  -> pictures/avatar*.png
Each is a round badge in its own colour with a person's outline, at the skin's design
size (the skin engine doubles it on a 192 dpi screen).
"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 24
COLOURS = [(0x2E, 0x8B, 0x57), (0x3B, 0x6E, 0xA8), (0xC0, 0x6A, 0x1E), (0x8E, 0x44, 0xAD)]


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(v)))) for v in pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def coverage(distance):
    return max(0.0, min(1.0, 0.5 - distance))


def avatar(colour):
    c = SIZE / 2

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        badge = coverage(math.hypot(px - c, py - c) - (c - 1))
        head = coverage(math.hypot(px - c, py - SIZE * 0.38) - SIZE * 0.16)
        # Shoulders: the upper half of an ellipse below the head, cut by the badge.
        ex, ey = (px - c) / (SIZE * 0.30), (py - SIZE * 0.92) / (SIZE * 0.34)
        body = coverage((math.hypot(ex, ey) - 1) * SIZE * 0.30)
        figure = max(head, body) * badge
        r, g, b = colour
        mix = lambda v: v + (245 - v) * figure
        return (mix(r), mix(g), mix(b), 255 * badge)

    return pixel


if __name__ == "__main__":
    out = Path(__file__).resolve().parent / "pictures"
    out.mkdir(exist_ok=True)
    for i, colour in enumerate(COLOURS):
        write_png(out / f"avatar{i}.png", SIZE, SIZE, avatar(colour))
