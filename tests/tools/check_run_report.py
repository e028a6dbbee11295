#!/usr/bin/env python3
"""Checks the folder of one measurement run (scripts/run) against what the run expects.

  check_run_report.py FOLDER KEY=VALUE...

Keys: attach, layout, present, pace (every monitor's), spares_blades (true/false),
drew (true: frames were drawn, the first frame came and frame-0.png is a real meadow),
preview (true: preview.json says the main window presented, was resized and passed).
Prints each failed check and exits 1 when any failed.
"""
import json
import struct
import sys
import zlib


def read_png(path):
    """Width, height and the RGBA rows of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                raise ValueError("not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def main():
    folder, wanted = sys.argv[1], dict(a.split("=", 1) for a in sys.argv[2:])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with open(folder + "/ci-report.json", encoding="utf-8") as f:
        report = json.load(f)
    monitors = report.get("monitors", [])
    if "attach" in wanted:
        check(report.get("attach") == wanted["attach"], f"attach is {report.get('attach')!r}")
    if "layout" in wanted:
        layout = None if wanted["layout"] == "null" else wanted["layout"]
        check(report.get("layout") == layout, f"layout is {report.get('layout')!r}")
    if "spares_blades" in wanted:
        check(report.get("spares_blades") == (wanted["spares_blades"] == "true"),
              f"spares_blades is {report.get('spares_blades')!r}")
    check(len(monitors) > 0, "no monitors in the report")
    for m in monitors:
        if "present" in wanted:
            check(m.get("present") == wanted["present"], f"present is {m.get('present')!r}")
        if "pace" in wanted:
            check(m.get("pace") == wanted["pace"], f"pace is {m.get('pace')!r}")
    if wanted.get("drew") == "true":
        check(report.get("frames_drawn", 0) > 0, "no frames drawn")
        check(report.get("seconds_to_first_frame") is not None, "no first frame")
        check("frame-0.png" in report.get("frame_files", []), "frame-0.png not listed")
        try:
            width, height, rows = read_png(folder + "/frame-0.png")
            size = monitors[0].get("render_size") if monitors else None
            check([width, height] == size, f"frame-0.png is {width}x{height}, render size {size}")
            pixels = {rows[y][x * 4:x * 4 + 3] for y in range(0, height, 7) for x in range(0, width, 7)}
            check(len(pixels) > 16, f"frame-0.png is nearly uniform ({len(pixels)} colours)")
            check(any(max(p) > 24 for p in pixels), "frame-0.png is black")
        except (OSError, ValueError, zlib.error) as e:
            failures.append(f"frame-0.png: {e}")
    if wanted.get("preview") == "true":
        try:
            with open(folder + "/preview.json", encoding="utf-8") as f:
                preview = json.load(f)
            check(preview.get("passed") is True, f"preview passed is {preview.get('passed')!r}")
            check(preview.get("before_resize") is not None, "the preview was not resized")
            check(preview.get("frames_drawn", 0) > (preview.get("before_resize") or 0),
                  "no preview frames after the resize")
        except (OSError, ValueError) as e:
            failures.append(f"preview.json: {e}")
    for f in failures:
        print(f"check: {folder}: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
