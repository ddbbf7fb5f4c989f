#!/usr/bin/env python3
"""Verifies the generated skin, icons, cursor and resource list.

    python3 ui/res/check_skin.py [DIR]      (DIR defaults to this script's folder)

Standard library only, so it runs wherever the tests run.  Exits non-zero and
lists every problem if anything is off.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

BACKGROUND = (154, 480, 320)

# rectangle (left, top, right, bottom; right/bottom exclusive), normal id, hover id
BUTTONS = {
    "new": ((15, 26, 66, 76), 137, 138),
    "open": ((8, 137, 58, 187), 139, 140),
    "rip": ((20, 241, 71, 291), 146, 147),
    "help": ((420, 12, 471, 62), 135, 136),
    "quit": ((422, 258, 471, 308), 141, 142),
    "web": ((300, 10, 412, 30), 148, 149),
    "plus": ((100, 273, 139, 302), 130, 131),
    "minus": ((150, 273, 192, 301), 129, 150),
}

PNGS = {"icon_128_32.png": 32, "icon_128_16.png": 16, "velmora.png": 128, "cursor_155.png": 32}
CURSOR_HOTSPOT = (6, 0)


class BadFile(Exception):
    pass


def read_bmp(path):
    """Returns (width, height, rows of (r, g, b) tuples, top row first) of a 24-bit BI_RGB BMP."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM" or len(data) < 54:
        raise BadFile("not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    if bpp != 24:
        raise BadFile(f"{bpp} bits per pixel, want 24")
    if compression != 0:
        raise BadFile(f"compression {compression}, want BI_RGB")
    stride = (width * 3 + 3) & ~3
    rows = []
    for i in range(abs(height)):
        start = offset + i * stride
        raw = data[start : start + width * 3]
        rows.append([(raw[x + 2], raw[x + 1], raw[x]) for x in range(0, width * 3, 3)])
    if height > 0:  # stored bottom-up
        rows.reverse()
    return width, abs(height), rows


def read_png_rgba(path):
    """Returns (width, height, rows of (r, g, b, a)) of an 8-bit, non-interlaced RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BadFile("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _c, _f, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise BadFile(f"depth {depth} colour type {colour} interlace {interlace}, want 8-bit RGBA")
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x : x + 4]) for x in range(0, stride, 4)])
        prev = line
    return width, height, rows


def hover_trouble(rest, hover):
    """The hover look may only turn white label pixels yellow: red stays, green and blue drop."""
    changed = 0
    for rrow, hrow in zip(rest, hover):
        for n, v in zip(rrow, hrow):
            if n == v:
                continue
            if v[0] != n[0] or v[1] > n[1] or v[2] >= n[2]:
                return "changes more than the label colour"
            changed += 1
    return None if changed >= 20 else "has no highlighted label"


def check(folder):
    problems = []

    def bmp(number, w, h):
        path = os.path.join(folder, f"bmp_{number}.bmp")
        try:
            bw, bh, rows = read_bmp(path)
        except (OSError, BadFile) as e:
            problems.append(f"bmp_{number}.bmp: {e}")
            return None
        if (bw, bh) != (w, h):
            problems.append(f"bmp_{number}.bmp: {bw} x {bh}, want {w} x {h}")
            return None
        return rows

    number, w, h = BACKGROUND
    background = bmp(number, w, h)

    for name, ((l, t, r, b), normal_id, hover_id) in BUTTONS.items():
        normal = bmp(normal_id, r - l, b - t)
        hover = bmp(hover_id, r - l, b - t)
        crop = [row[l:r] for row in background[t:b]] if background else None
        if crop and normal and normal != crop:
            problems.append(f"{name}: bmp_{normal_id}.bmp differs from the background under {l},{t},{r},{b}")
        if crop and hover:
            trouble = hover_trouble(crop, hover)
            if trouble:
                problems.append(f"{name}: bmp_{hover_id}.bmp {trouble}")

    images = {}
    for filename, size in PNGS.items():
        try:
            pw, ph, rows = read_png_rgba(os.path.join(folder, filename))
        except (OSError, BadFile) as e:
            problems.append(f"{filename}: {e}")
            continue
        if (pw, ph) != (size, size):
            problems.append(f"{filename}: {pw} x {ph}, want {size} x {size}")
            continue
        if rows[0][0][3] != 0 or not any(p[3] == 255 for row in rows for p in row):
            problems.append(f"{filename}: want a transparent corner and an opaque motif")
        images[filename] = rows

    cursor = images.get("cursor_155.png")
    if cursor:
        allowed = {(0, 0, 0, 255), (255, 255, 255, 255)}
        if any(p[3] != 0 and p not in allowed for row in cursor for p in row):
            problems.append("cursor_155.png: pixels other than opaque black, opaque white and clear")
        hx, hy = CURSOR_HOTSPOT
        if cursor[hy][hx] != (0, 0, 0, 255):
            problems.append(f"cursor_155.png: no fingertip at the hot spot {hx},{hy}")
        if any(p[3] for row in cursor[:hy] for p in row):
            problems.append("cursor_155.png: pixels above the hot spot")

    expected = {f"bmp/{BACKGROUND[0]}": f"bmp_{BACKGROUND[0]}.bmp"}
    for _rect, normal_id, hover_id in BUTTONS.values():
        expected[f"bmp/{normal_id}"] = f"bmp_{normal_id}.bmp"
        expected[f"bmp/{hover_id}"] = f"bmp_{hover_id}.bmp"
    expected.update({"icon/128_32": "icon_128_32.png", "icon/128_16": "icon_128_16.png",
                     "cursor/155": "cursor_155.png"})
    try:
        root = ET.parse(os.path.join(folder, "resources.qrc")).getroot()
        listed = {}
        for res in root.iter("qresource"):
            if res.get("prefix") != "/res":
                problems.append(f"resources.qrc: prefix {res.get('prefix')!r}, want '/res'")
            for f in res.iter("file"):
                listed[f.get("alias")] = f.text
                if not os.path.exists(os.path.join(folder, f.text)):
                    problems.append(f"resources.qrc: {f.text} does not exist")
        for alias, filename in expected.items():
            if listed.get(alias) != filename:
                problems.append(f"resources.qrc: alias {alias} -> {listed.get(alias)}, want {filename}")
    except (OSError, ET.ParseError) as e:
        problems.append(f"resources.qrc: {e}")

    return problems


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    problems = check(folder)
    for p in problems:
        print("FAIL", p)
    if problems:
        return 1
    print(f"skin ok: {1 + 2 * len(BUTTONS)} bitmaps, {len(PNGS)} images, resources.qrc")
    return 0


if __name__ == "__main__":
    sys.exit(main())
