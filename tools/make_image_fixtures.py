#!/usr/bin/env python3
"""Writes the small images the image codec tests read: BMPs of each depth,
run-length ("RL") files, baseline JPEGs and damaged copies of them.

Usage: tools/make_image_fixtures.py [OUTPUT_FOLDER]
(default: tests/fixtures/graphics beside this script's repository).
The output is committed; run this again after changing it.
"""
import math
import os
import struct
import sys


# --- BMP ---------------------------------------------------------------------

def bmp(width, height, bits, rows, palette=None, colours_used=0, compression=0, data_offset=None):
    """rows: bottom-up rows of already packed bytes (without padding)."""
    palette = palette or []
    row_bytes = (width * bits + 31) // 32 * 4
    pixels = b"".join(r + b"\0" * (row_bytes - len(r)) for r in rows)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 54 + len(pal) if data_offset is None else data_offset
    size = 54 + len(pal) + len(pixels)
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       colours_used, 0)
    return header + info + pal + pixels


def grey_palette(n):
    return [(i, i, i) for i in range(n)]


def nibbles(values):
    out = bytearray()
    for i in range(0, len(values), 2):
        hi = values[i]
        lo = values[i + 1] if i + 1 < len(values) else 0
        out.append((hi << 4) | lo)
    return bytes(out)


# --- Run-length files --------------------------------------------------------

def rl(width, height, palette, rows, alpha=None, flags=None, count=None):
    if flags is None:
        flags = 1 if alpha is not None else 0
    block = b"".join(struct.pack("<H", c) for c in palette)
    if alpha is not None:
        block += bytes(alpha)
    lengths = b""
    for r in rows:
        lengths += bytes([len(r)]) if len(r) < 0xFF else bytes([0xFF, len(r) >> 8, len(r) & 0xFF])
    block += lengths + b"".join(bytes(r) for r in rows)
    n = len(palette) if count is None else count
    return struct.pack("<HHHHHH", 0x4C52, flags, width, height, n, 0) + block


# --- Baseline JPEG -----------------------------------------------------------
# Uniform 8 x 8 blocks only: every block is its DC coefficient, so a quant
# table of ones and two tiny Huffman tables say everything.

def jpeg(blocks_wide, colours, grey=False):
    """colours: (r, g, b) per 8 x 8 block, left to right, one block row."""
    width, height = 8 * blocks_wide, 8
    comps = 1 if grey else 3

    def ycc(rgb):
        r, g, b = rgb
        y = 0.299 * r + 0.587 * g + 0.114 * b
        cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
        cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
        return [y] if grey else [y, cb, cr]

    out = bytearray(b"\xFF\xD8")
    out += b"\xFF\xDB" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
    out += b"\xFF\xC0" + struct.pack(">HBHHB", 8 + 3 * comps, 8, height, width, comps)
    for c in range(comps):
        out += bytes([c + 1, 0x11, 0])
    # DC table 0: categories 0..11, all codes 4 bits long. AC table 0: EOB only.
    dc_bits = [0, 0, 0, 12] + [0] * 12
    out += b"\xFF\xC4" + struct.pack(">H", 2 + 1 + 16 + 12) + b"\x00" + bytes(dc_bits) + bytes(range(12))
    ac_bits = [1] + [0] * 15
    out += b"\xFF\xC4" + struct.pack(">H", 2 + 1 + 16 + 1) + b"\x10" + bytes(ac_bits) + b"\x00"
    out += b"\xFF\xDA" + struct.pack(">HB", 6 + 2 * comps, comps)
    for c in range(comps):
        out += bytes([c + 1, 0x00])
    out += b"\x00\x3F\x00"

    bits = []

    def put(value, length):
        for i in range(length - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0] * comps
    for rgb in colours:
        for c, sample in enumerate(ycc(rgb)):
            dc = int(round(8 * (sample - 128)))
            diff = dc - previous[c]
            previous[c] = dc
            size = 0 if diff == 0 else int(math.floor(math.log2(abs(diff)))) + 1
            put(size, 4)
            if size:
                put(diff if diff > 0 else diff + (1 << size) - 1, size)
            put(0, 1)  # EOB
    while len(bits) % 8:
        bits.append(1)
    for i in range(0, len(bits), 8):
        byte = int("".join(str(b) for b in bits[i:i + 8]), 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    out += b"\xFF\xD9"
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "fixtures", "graphics")
    os.makedirs(folder, exist_ok=True)
    files = {}

    # 8 bits: colours-used 0 reads 256 entries (the last one is used), 16 reads 16.
    files["bmp8_used0.bmp"] = bmp(2, 1, 8, [bytes([255, 1])], grey_palette(256))
    files["bmp8_used16.bmp"] = bmp(2, 1, 8, [bytes([15, 1])], grey_palette(16), colours_used=16)
    # 4 bits: width 3 (rows of 4 bytes) and width 9 (rows of 8 bytes); two rows, bottom-up.
    pal16 = [(i * 16, 0, 255 - i * 16) for i in range(16)]
    files["bmp4_w3.bmp"] = bmp(3, 2, 4, [nibbles([1, 2, 3]), nibbles([4, 5, 6])], pal16)
    files["bmp4_w9.bmp"] = bmp(9, 2, 4, [nibbles(list(range(1, 10))), nibbles(list(range(9, 0, -1)))], pal16)
    files["bmp16.bmp"] = bmp(2, 1, 16, [struct.pack("<HH", 0x7FFF, 0x001F)])
    files["bmp24.bmp"] = bmp(2, 2, 24, [bytes([0, 0, 255, 0, 255, 0]), bytes([255, 0, 0, 255, 255, 255])])
    files["bmp32.bmp"] = bmp(4, 1, 32, [bytes([10, 20, 30, 250, 10, 20, 30, 251, 10, 20, 30, 7, 0, 0, 0, 255])])
    files["bmp_rle8.bmp"] = bmp(2, 1, 8, [bytes([0, 1])], grey_palette(2), colours_used=2, compression=1)

    # Damaged BMPs.
    good = bmp(4, 4, 24, [bytes(12)] * 4)
    files["bad_bmp_cut_rows.bmp"] = good[:-10]
    files["bad_bmp_offset.bmp"] = bmp(4, 4, 24, [bytes(12)] * 4, data_offset=5000)
    files["bad_bmp_1bit.bmp"] = bmp(8, 1, 1, [bytes([0xAA])], grey_palette(2))
    files["bad_bmp_2bit.bmp"] = bmp(4, 1, 2, [bytes([0x1B])], grey_palette(4))
    files["bad_bmp_top_down.bmp"] = bmp(2, -2, 24, [bytes(6)] * 2)
    files["bad_bmp_width0.bmp"] = bmp(0, 1, 24, [b""])
    files["bad_bmp_width40000.bmp"] = bmp(40000, 1, 4, [bytes(20000)], pal16)
    files["bad_bmp_width_huge.bmp"] = bmp(0x40000000, 1, 24, [])  # no rows: the width alone is wrong
    files["bad_bmp_index.bmp"] = bmp(2, 1, 8, [bytes([0, 9])], grey_palette(4), colours_used=4)

    # Run-length files.
    row300 = [1] * 300
    files["rl_alpha.rle"] = rl(300, 2, [0xF800, 0x07E0, 0x001F], [row300, [254, 0, 255, 254, 1, 45]],
                               alpha=[32, 16, 8])
    small = rl(3, 2, [0x0000, 0xF800, 0x001F], [[1, 0, 2], [254, 1, 3]], flags=2)
    files["rl_small.rle"] = small
    files["rl_in_bmp.bmp"] = small
    files["bad_rl_short_header.rle"] = small[:11]
    files["bad_rl_palette.rle"] = rl(3, 1, [0xF800], [[1, 1, 1]], count=40)
    files["bad_rl_row_table.rle"] = small[:12 + 6 + 1]
    files["bad_rl_row_offset.rle"] = small[:-2]
    files["bad_rl_overshoot.rle"] = rl(3, 1, [0, 0xF800], [[1, 1, 1, 1]])
    files["bad_rl_short_row.rle"] = rl(3, 1, [0, 0xF800], [[1, 1]])
    files["bad_rl_entry.rle"] = rl(3, 1, [0, 0xF800], [[1, 2, 1]])

    # JPEGs: red then blue blocks; a greyscale block; damaged copies.
    colour = jpeg(2, [(240, 16, 16), (16, 16, 240)])
    files["colour.jpg"] = colour
    files["grey.jpg"] = jpeg(1, [(96, 96, 96)], grey=True)
    corrupt = bytearray(colour)
    sof = corrupt.index(b"\xFF\xC0")
    corrupt[sof + 9] = 7  # seven components
    files["bad_corrupt.jpg"] = bytes(corrupt)
    files["bad_truncated.jpg"] = colour[:colour.index(b"\xFF\xDA") + 8]

    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
