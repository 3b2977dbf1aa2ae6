#!/usr/bin/env python3
"""Draws the sample skin's pictures as RGBA PNG files (standard library only).

Run from this folder: python3 draw_pictures.py  -> pictures/*.png
"""
import math
import struct
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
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
    """Anti-aliased edge: 1 inside, 0 outside, a ramp of one pixel between."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_box_distance(x, y, size, radius):
    """Signed distance from a pixel centre to a rounded square of the size."""
    cx, cy = x + 0.5, y + 0.5
    qx = abs(cx - size / 2) - (size / 2 - radius)
    qy = abs(cy - size / 2) - (size / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def panel(x, y):
    # A 32 x 32 card: soft rounded corners, a light rim, a flat face (the middle
    # repeats when the card stretches).
    d = rounded_box_distance(x, y, 32, 7)
    a = coverage(d)
    if d > -2.0:
        return (196, 214, 232, 255 * a)
    return (52, 84, 124, 255 * a)


def badge(x, y):
    # A 24 x 24 round badge: warm colour, a highlight, a soft alpha edge.
    cx, cy = x + 0.5 - 12, y + 0.5 - 12
    d = math.hypot(cx, cy) - 10.5
    a = coverage(d)
    glow = max(0.0, 1.0 - math.hypot(cx + 3, cy + 3) / 12)
    return (236 + 19 * glow, 142 + 60 * glow, 48 + 40 * glow, 255 * a)


def bubble(face, rim):
    # A 32 x 32 message bubble: rounded corners with an anti-aliased edge (carried by
    # the mask picture) and a one-pixel rim; the middle repeats when it stretches.
    def pixel(x, y):
        d = rounded_box_distance(x, y, 32, 9)
        a = coverage(d)
        colour = rim if d > -1.2 else face
        return (*colour, 255 * a)
    return pixel


def stripe(x, y):
    # A 4 x 16 bar shaded top to bottom, for a stretched header.
    t = y / 15.0
    return (90 - 40 * t, 160 - 60 * t, 210 - 70 * t, 255)


if __name__ == "__main__":
    out = Path(__file__).resolve().parent / "pictures"
    out.mkdir(exist_ok=True)
    write_png(out / "panel.png", 32, 32, panel)
    write_png(out / "badge.png", 24, 24, badge)
    write_png(out / "stripe.png", 4, 16, stripe)
    write_png(out / "bubble_in.png", 32, 32, bubble((255, 255, 255), (190, 198, 208)))
    write_png(out / "bubble_out.png", 32, 32, bubble((52, 120, 200), (40, 96, 170)))
