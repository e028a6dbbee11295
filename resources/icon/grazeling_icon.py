#!/usr/bin/env python3
"""Draws the application icon: a woolly sheep on a green hill under a pale sky, in a rounded
square. Writes grazeling-<side>.png for the seven sides and ../grazeling.ico holding them as PNG
images. Run from anywhere: python3 resources/icon/grazeling_icon.py"""
import math
import os
import struct
import zlib

SIDES = [16, 24, 32, 48, 64, 128, 256]
SAMPLES = 4  # per axis, per pixel

SKY_TOP = (0.55, 0.80, 0.96)
SKY_BOTTOM = (0.85, 0.94, 0.99)
GRASS_TOP = (0.46, 0.78, 0.33)
GRASS_BOTTOM = (0.27, 0.58, 0.22)
WOOL = (0.98, 0.98, 0.96)
WOOL_SHADE = (0.86, 0.87, 0.85)
FACE = (0.22, 0.20, 0.22)

# Shapes in unit coordinates (0..1, y down).
WOOL_PUFFS = [(0.50, 0.50, 0.17), (0.35, 0.53, 0.13), (0.65, 0.53, 0.13), (0.42, 0.40, 0.12),
              (0.58, 0.40, 0.12), (0.40, 0.63, 0.11), (0.60, 0.63, 0.11)]
LEGS = [(0.40, 0.66, 0.045, 0.14), (0.58, 0.66, 0.045, 0.14)]
HEAD = (0.71, 0.46, 0.085, 0.10)
EARS = [(0.64, 0.40, 0.05, 0.03), (0.79, 0.41, 0.05, 0.03)]
EYE = (0.735, 0.445, 0.017)


def in_rounded_square(x, y, r=0.22, inset=0.03):
    lo, hi = inset, 1.0 - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def colour_at(x, y):
    """Colour and alpha of the mark at a unit point."""
    if not in_rounded_square(x, y):
        return (0.0, 0.0, 0.0), 0.0
    hill = 0.70 - 0.08 * math.cos((x - 0.5) * math.pi)
    if y >= hill:
        c = mix(GRASS_TOP, GRASS_BOTTOM, (y - hill) / max(1e-6, 1.0 - hill))
    else:
        c = mix(SKY_TOP, SKY_BOTTOM, y / hill)
    for lx, ly, w, h in LEGS:
        if lx - w / 2 <= x <= lx + w / 2 and ly <= y <= ly + h:
            c = FACE
    for px, py, pr in WOOL_PUFFS:
        if (x - px) ** 2 + (y - py) ** 2 <= pr * pr:
            shade = max(0.0, min(1.0, (y - py) / pr))
            c = mix(WOOL, WOOL_SHADE, shade * 0.6)
    for ex, ey, rx, ry in EARS:
        if in_ellipse(x, y, ex, ey, rx, ry):
            c = FACE
    if in_ellipse(x, y, *HEAD):
        c = FACE
    if (x - EYE[0]) ** 2 + (y - EYE[1]) ** 2 <= EYE[2] ** 2:
        c = WOOL
    return c, 1.0


def render(side):
    rows = []
    for py in range(side):
        row = bytearray()
        for px in range(side):
            acc = [0.0, 0.0, 0.0]
            alpha = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / side
                    y = (py + (sy + 0.5) / SAMPLES) / side
                    c, a = colour_at(x, y)
                    for i in range(3):
                        acc[i] += c[i] * a
                    alpha += a
            n = SAMPLES * SAMPLES
            if alpha > 0:
                rgb = [acc[i] / alpha for i in range(3)]
            else:
                rgb = [0.0, 0.0, 0.0]
            row += bytes(int(round(v * 255)) for v in rgb)
            row.append(int(round(alpha / n * 255)))
        rows.append(bytes(row))
    return rows


def png(side, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for side, data in images:
        dim = 0 if side >= 256 else side
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = []
    for side in SIDES:
        data = png(side, render(side))
        with open(os.path.join(here, f"grazeling-{side}.png"), "wb") as f:
            f.write(data)
        images.append((side, data))
    with open(os.path.join(here, "..", "grazeling.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
