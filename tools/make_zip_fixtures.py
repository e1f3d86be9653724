#!/usr/bin/env python3
"""Writes the small zip archives the file system tests read.

Usage: tools/make_zip_fixtures.py [OUTPUT_FOLDER]
(default: tests/fixtures/filesys/zip beside this script's repository).
The output is committed; run this again after changing it.
"""
import os
import struct
import sys
import zipfile

DATE = (2020, 1, 2, 3, 4, 6)
DATED = (2021, 6, 15, 12, 30, 44)


def entry(name, date=DATE, method=zipfile.ZIP_DEFLATED, extra=b""):
    info = zipfile.ZipInfo(name, date_time=date)
    info.compress_type = method
    info.extra = extra
    info.create_system = 0
    info.external_attr = 0x10 if name.endswith("/") else 0
    return info


def big_text():
    # Deterministic text that deflates without collapsing to nothing.
    words = ["route", "map", "tile", "poi", "road", "town", "lane", "exit", "north", "delta"]
    state = 12345
    lines = []
    total = 0
    while total < 5000:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        line = "%05d %s %s %d\n" % (len(lines), words[state % 10], words[(state >> 8) % 10], state % 997)
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()[:5000]


def write_tree(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(entry("a/", method=zipfile.ZIP_STORED), b"")
        z.writestr(entry("a/b.txt"), b"contents of b")
        z.writestr(entry("docs/NOTES.TXT", method=zipfile.ZIP_STORED), b"notes")
        z.writestr(entry("docs/zeta.txt"), b"zeta")
        z.writestr(entry("docs/Alpha.txt"), b"alpha")
        z.writestr(entry("docs/beta.TXT"), b"beta")
        z.writestr(entry("docs/a.txt"), b"docs a")
        z.writestr(entry("docs/sub/deep.txt"), b"deep")
        z.writestr(entry("pat/axb*c", method=zipfile.ZIP_STORED), b"1")
        z.writestr(entry("pat/axbyc", method=zipfile.ZIP_STORED), b"2")
        z.writestr(entry("Twin.txt"), b"first twin")
        z.writestr(entry("twin.TXT"), b"second twin")
        z.writestr(entry("dated.txt", date=DATED), b"dated")


def write_stored(z):
    # Local header 30 + name 10 + extra 60: the data starts at offset 100.
    pad = struct.pack("<HH", 0xCAFE, 56) + bytes(56)
    z.writestr(entry("window.bin", method=zipfile.ZIP_STORED, extra=pad), b"0123456789")
    z.writestr(entry("second.bin", method=zipfile.ZIP_STORED), b"abcdefghij")


def write_deflated(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(entry("big.txt"), big_text())
        z.writestr(entry("small.txt"), b"tiny")


def data_start(data, info):
    name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
    return info.header_offset + 30 + name_length + extra_length


def damaged(source, target, change):
    data = bytearray(open(source, "rb").read())
    with zipfile.ZipFile(source) as z:
        infos = {i.filename: i for i in z.infolist()}
    change(data, infos)
    open(target, "wb").write(bytes(data))


def central_records(data):
    end = data.rindex(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", data, end + 12)
    records = []
    at = offset
    while at < offset + size:
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        records.append(at)
        at += 46 + n + e + c
    return records


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "tests", "fixtures", "filesys", "zip")
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    write_tree(p("tree.zip"))
    with zipfile.ZipFile(p("stored.zip"), "w") as z:
        write_stored(z)
    assert open(p("stored.zip"), "rb").read()[100:110] == b"0123456789"
    write_deflated(p("deflated.zip"))
    # Names that would lead out of a folder they are joined to.
    with zipfile.ZipFile(p("unsafe.zip"), "w") as z:
        for name in ("../up.txt", "a/../../up.txt", "/abs.txt", "C:/drive.txt", "ok/inside.txt"):
            z.writestr(entry(name), b"x")
    with zipfile.ZipFile(p("empty.zip"), "w"):
        pass
    # The same archive after 100 bytes of other data; its offsets count
    # from its own start.
    with open(p("base100.bin"), "wb") as f:
        f.write(b"P" * 100 + open(p("stored.zip"), "rb").read())

    def flip_stored(data, infos):
        data[data_start(data, infos["second.bin"]) + 4] ^= 0x01

    def flip_deflated(data, infos):
        info = infos["big.txt"]
        data[data_start(data, info) + info.compress_size // 2] ^= 0x10

    def bad_local_name_length(data, infos):
        at = infos["second.bin"].header_offset + 26
        struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] + 1)

    def overrun_comment(data, infos):
        # The third central record's comment runs past the central directory.
        struct.pack_into("<H", data, central_records(data)[2] + 32, 5000)

    def long_name(data, infos):
        struct.pack_into("<H", data, central_records(data)[2] + 28, 60000)

    damaged(p("stored.zip"), p("damaged_stored.zip"), flip_stored)
    damaged(p("deflated.zip"), p("damaged_deflated.zip"), flip_deflated)
    damaged(p("stored.zip"), p("bad_local_header.zip"), bad_local_name_length)
    damaged(p("tree.zip"), p("central_overrun.zip"), overrun_comment)
    damaged(p("tree.zip"), p("name_60000.zip"), long_name)
    tree = open(p("tree.zip"), "rb").read()
    open(p("truncated.zip"), "wb").write(tree[: len(tree) // 2])


if __name__ == "__main__":
    main()
