#!/usr/bin/env python3
"""Writes the seed corpora of the file cache, gamma table and content
database fuzz targets.

Usage: tools/make_fuzz_seeds.py
(into tests/fuzz/corpus/file_cache_file, tests/fuzz/corpus/gamma_file and
tests/fuzz/corpus/copy_db).
The output is committed; run this again after changing it.

"FILECACHE": u32 version (2: MD5 checksums, 3: the program's own 128-bit
hash), u32 chunk size 4096, then records: u32 length, u32 chunk number,
16 bytes file fingerprint, 16 bytes checksum of the data, the data; all
little-endian. Only version 2 checksums can be made here; the version 3
seed carries a wrong one, which the reader skips.
"gamma.dat": 32 red/blue and 64 green entries of set A, then set B.
"copy.db": u32 N, u32 records base, u32 strings base, N pairs {u32 content
id, u32 record offset}; a record is eight fields of u16 string offsets each
ended by 0xFFFF; strings are UTF-16LE ended by a zero character.
"""
import hashlib
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def record(chunk, fingerprint, data, checksum=None, length=None):
    digest = checksum if checksum is not None else hashlib.md5(data).digest()
    size = len(data) if length is None else length
    return struct.pack("<II", size, chunk) + fingerprint + digest + data


def file_cache_seeds():
    a = bytes(range(16)) * 1
    b = bytes(((i * 7) & 0xFF) for i in range(16))
    first = bytes((i * 13) & 0xFF for i in range(300))
    second = bytes((i * 31 + 5) & 0xFF for i in range(4096))
    header2 = struct.pack("<II", 2, 4096)
    return {
        "two_files.bin": header2 + record(0, a, first) + record(1, a, second) + record(0, b, b"tail"),
        "bad_checksum.bin": header2 + record(0, a, first, checksum=bytes(16)) + record(2, a, first),
        "too_long.bin": header2 + record(0, a, first) + record(1, a, first, length=5000),
        "cut_record.bin": header2 + record(0, a, second)[:1000],
        "version3.bin": struct.pack("<II", 3, 4096) + record(0, b, first, checksum=bytes(range(16))),
        "other_chunk_size.bin": struct.pack("<II", 2, 8192) + record(0, a, first),
    }


def gamma_seeds():
    identity = bytes(range(32)) + bytes(range(64))
    dark = bytes(i // 2 for i in range(32)) + bytes(i // 2 for i in range(64))
    return {
        "identity.dat": identity + identity,
        "two_sets.dat": identity + dark + b"ignored",
        "short.dat": identity,
    }


def copy_db(records, count=None):
    strings = b""
    offsets = {}
    body = b""
    index = b""
    for content_id, fields in records:
        index += struct.pack("<II", content_id, len(body))
        for field in (fields + [[]] * 8)[:8]:
            for text in field:
                if text not in offsets:
                    offsets[text] = len(strings)
                    strings += text.encode("utf-16-le") + b"\0\0"
                body += struct.pack("<H", offsets[text])
            body += struct.pack("<H", 0xFFFF)
    records_base = 12 + len(index)
    strings_base = records_base + len(body)
    n = len(records) if count is None else count
    return struct.pack("<III", n, records_base, strings_base) + index + body + strings


def copy_db_seeds():
    whole = copy_db([(1, [["acme"], ["A", "B[COPY]"], ["Rights"], ["DE"], ["v2"], ["BY"], ["pkg"], ["x"]]),
                     (2, [[], ["Plain"], [], ["FR"]])])
    return {
        "two_records.db": whole,
        "count_too_large.db": copy_db([(1, [["p"], ["d"]])], count=0xFFFFFFFF),
        "cut_record.db": whole[:60],
        "offset_beyond.db": struct.pack("<IIIII", 1, 20, 20, 1, 0xFFFFFF00) + b"\xff\xff" * 8,
    }


def main():
    for target, seeds in (("file_cache_file", file_cache_seeds()), ("gamma_file", gamma_seeds()),
                          ("copy_db", copy_db_seeds())):
        folder = os.path.join(ROOT, "tests", "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
