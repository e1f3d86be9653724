#!/usr/bin/env python3
"""Writes the seed corpora of the file cache, gamma table and content
database fuzz targets, and the made seeds of the WAV reader's.

Usage: tools/make_fuzz_seeds.py
(into tests/fuzz/corpus/file_cache_file, tests/fuzz/corpus/gamma_file,
tests/fuzz/corpus/copy_db and tests/fuzz/corpus/sound_wav_file).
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
".wav": "RIFF", u32 size, "WAVE", then chunks (4-byte id, u32 size, body);
the "fmt " body: u16 tag (1: PCM), u16 channels, u32 rate, u32 byte rate,
u16 block align, u16 bits.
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


def wav_file(channels, rate, bits, data):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, (rate * align) & 0xFFFFFFFF, align & 0xFFFF, bits)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def wav_seeds():
    # 63 bytes whose header asks for 60,929 channels at 0x3B0000 Hz: every
    # buffer of it would be about 2 GiB.
    return {"channels_60929_rate_3b0000.wav": wav_file(60929, 0x3B0000, 16, b"\x11" * 19)}


def main():
    for target, seeds in (("file_cache_file", file_cache_seeds()), ("gamma_file", gamma_seeds()),
                          ("copy_db", copy_db_seeds()), ("sound_wav_file", wav_seeds())):
        folder = os.path.join(ROOT, "tests", "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
