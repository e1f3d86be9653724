#!/usr/bin/env python3
"""Writes tiny TrueType fonts, the seed corpus of the font loading fuzz target.

Usage: tools/make_font_fixtures.py [OUTPUT_FOLDER]
(default: tests/fuzz/corpus/font_face beside this script's repository).
The output is committed; run this again after changing it.

Each font has the glyphs .notdef, space, "A", "H", "0", "1", U+0627 and
U+064E (a mark), made of straight contours, with the tables head, hhea,
maxp, OS/2, hmtx, cmap (format 4), loca, glyf, name and post.
"""
import os
import struct
import sys

UNITS_PER_EM = 1000

# (character or None, advance, contours as lists of (x, y) on-curve points)
GLYPHS = [
    (None, 500, [[(50, 0), (450, 0), (450, 700), (50, 700)]]),
    (0x20, 250, []),
    (0x41, 600, [[(0, 0), (300, 700), (600, 0)], [(200, 100), (300, 400), (400, 100)]]),
    (0x48, 600, [[(50, 0), (150, 0), (150, 700), (50, 700)], [(450, 0), (550, 0), (550, 700), (450, 700)]]),
    (0x30, 550, [[(50, 0), (500, 0), (500, 700), (50, 700)]]),
    (0x31, 400, [[(150, 0), (250, 0), (250, 700), (150, 700)]]),
    (0x627, 300, [[(100, 0), (200, 0), (200, 750), (100, 750)]]),
    (0x64E, 0, [[(0, 800), (200, 850), (200, 900)]]),
]


def glyph_data(contours):
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for contour in contours:
        end += len(contour)
        data += struct.pack(">H", end)
    data += struct.pack(">H", 0)  # no instructions
    data += bytes([0x01] * len(points))  # on curve, 16-bit deltas
    x = y = 0
    xd = yd = b""
    for px, py in points:
        xd += struct.pack(">h", px - x)
        yd += struct.pack(">h", py - y)
        x, y = px, py
    data += xd + yd
    if len(data) % 2:
        data += b"\0"
    return data


def cmap_table():
    mapped = sorted((g[0], i) for i, g in enumerate(GLYPHS) if g[0] is not None)
    segments = [(c, c, i - c) for c, i in mapped] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, n * 2, search * 2, search.bit_length() - 1, n * 2 - search * 2)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">h", ((s[2] + 0x8000) % 0x10000) - 0x8000) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table(family):
    text = family.encode("utf-16-be")
    return struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(text), 0) + text


def font(family, bold=False):
    glyf = b""
    loca = []
    for _, _, contours in GLYPHS:
        loca.append(len(glyf))
        glyf += glyph_data(contours)
    loca.append(len(glyf))
    points = [sum(len(c) for c in g[2]) for g in GLYPHS]
    contours = [len(g[2]) for g in GLYPHS]
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, UNITS_PER_EM, 0, 0,
                             0, -100, 600, 900, 1 if bold else 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 900, -200, 100, 600, 0, 0, 600, 1, 0, 0,
                             0, 0, 0, 0, 0, len(GLYPHS)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, len(GLYPHS), max(points), max(contours), 0, 0, 1,
                             0, 0, 0, 0, 0, 0, 0, 0),
        b"OS/2": struct.pack(">HhHHHhhhhhhhhhhh", 2, 500, 700 if bold else 400, 5, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 50, 300, 0) + bytes(10) + bytes(16) + b"TEST"
                 + struct.pack(">HHHhhhHH", 0x20 if bold else 0x40, 0x20, 0x64E, 900, -200, 100, 900, 200)
                 + bytes(8) + struct.pack(">hhHHH", 500, 700, 0, 0x20, 0),
        b"hmtx": b"".join(struct.pack(">Hh", g[1], 0) for g in GLYPHS),
        b"cmap": cmap_table(),
        b"loca": b"".join(struct.pack(">H", o // 2) for o in loca),
        b"glyf": glyf,
        b"name": name_table(family),
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    n = len(tags)
    search = 2 ** (n.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x10000, n, search * 16, search.bit_length() - 1, n * 16 - search * 16)
    offset = 12 + 16 * n
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + bytes((4 - len(data) % 4) % 4)
    return out + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "fuzz", "corpus", "font_face")
    os.makedirs(folder, exist_ok=True)
    regular = font("Tiny")
    files = {
        "tiny.ttf": regular,
        "tiny_bold.ttf": font("Tiny Bold", bold=True),
        "truncated.ttf": regular[: len(regular) // 2],
        "ten_bytes.ttf": b"0123456789",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
