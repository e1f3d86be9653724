#!/usr/bin/env python3
"""Writes the small time-zone files ("tzinfo.bin") the time-zone tests read,
copies them as the seed corpus of the tzinfo_file fuzz target, and writes
the sample device's "config/tzinfo.bin" (data/sample_device/config).

Usage: tools/make_tzinfo_fixtures.py [OUTPUT_FOLDER [CORPUS_FOLDER]]
(defaults: tests/fixtures/timezone and tests/fuzz/corpus/tzinfo_file).
The output is committed; run this again after changing it.

Layout, little-endian, field by field: u16 magic 0x5A54, u16 version 0x0100;
rules, zones, zone names, countries, each a u16 count and its records.
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

NO_WEEKDAY = 0xFF


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def i16(value):
    return struct.pack("<h", value)


def text(value):
    return value.encode("latin-1") + b"\0"


def rule(from_year, to_year, month, day, weekday, hour, minute, save, kind):
    return (u16(0xBEEF) + u16(from_year) + i16(to_year) + struct.pack("<BbBBBB", month, day, weekday, hour, minute, 0x5A)
            + i16(save) + text(kind))


def zone(name_index, rules, offset, fixed_save, short_name):
    out = u16(0x1234) + u16(name_index) + u16(len(rules))
    for index in rules:
        out += i16(index)
    return out + i16(offset) + i16(fixed_save) + text(short_name)


def zone_name(name):
    return u16(7) + text(name) + u16(9)


def country(key, zones):
    out = text(key) + u16(len(zones))
    for index in zones:
        out += u16(index)
    return out


def table(records):
    return u16(len(records)) + b"".join(records)


def tzinfo(rules, zones, names, countries, magic=0x5A54, version=0x0100):
    return u16(magic) + u16(version) + table(rules) + table(zones) + table(names) + table(countries)


# Rules: central Europe (last Sunday of March / October, 01:00 UTC) and a
# southern zone whose daylight time spans the new year (first Sunday of
# October / April, local standard time).
RULES = [
    rule(1996, -1, 3, -1, 0, 1, 0, 60, "u EU"),
    rule(1996, -1, 10, -1, 0, 1, 0, 0, "u EU"),
    rule(2008, -1, 10, 1, 0, 2, 0, 60, "s AN"),
    rule(2008, -1, 4, 1, 0, 3, 0, 0, "s AN"),
]

# Zones: 0 two rules; 1 southern; 2 rule-less with a fixed save and a
# 12-character short name; 3 and 4 the zones of a multi-zone country; 5 a
# bad rule index and a name index outside the name table.
ZONES = [
    zone(0, [0, 1], 60, 0, "CET"),
    zone(1, [2, 3], 600, 0, "AEST"),
    zone(2, [], 0, 60, "FIXEDSAVE123"),
    zone(3, [], -300, 0, "EST"),
    zone(4, [], -360, 0, "CST"),
    zone(40, [0, 99, 1], 60, 0, "BAD"),
]

NAMES = ["Europe/Berlin", "Australia/Sydney", "Atlantic/Fixed", "America/New_York", "America/Chicago"]

# Countries, unsorted: "D" sorts before "DE"; "US" has a direct link, "CA"
# has none; "XX" lists no zone.
COUNTRIES = [
    country("US", [3, 4]),
    country("DE", [0]),
    country("AU", [1]),
    country("@US", [4]),
    country("D", [2]),
    country("CA", [3, 4]),
    country("XX", []),
]


def files():
    world = tzinfo([r for r in RULES], ZONES, [zone_name(n) for n in NAMES], COUNTRIES)
    third_zone = 4 + len(table(RULES)) + 2 + len(ZONES[0]) + len(ZONES[1])
    names_end = 4 + len(table(RULES)) + len(table(ZONES)) + len(table([zone_name(n) for n in NAMES]))
    return {
        "world.bin": world,
        "empty.bin": b"",
        "bad_magic.bin": tzinfo(RULES, ZONES, [], [], magic=0x5A55),
        "bad_version.bin": tzinfo(RULES, ZONES, [], [], version=0x0101),
        # Cut in the middle of the third zone.
        "cut_in_zone.bin": world[:third_zone + 9],
        # 65,535 rules claimed in 16 bytes.
        "impossible_count.bin": u16(0x5A54) + u16(0x0100) + u16(0xFFFF) + bytes(10),
        # A zone that claims 65,535 rule indices and holds 40 bytes more.
        "impossible_zone_rules.bin": world[:4] + table(RULES) + u16(1) + u16(0x1234) + u16(0) + u16(0xFFFF) + bytes(40),
        # Cut inside the last zone name's text; every count still fits.
        "cut_in_names.bin": world[:names_end - 8],
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "fixtures", "timezone")
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "tests", "fuzz", "corpus", "tzinfo_file")
    for folder in (out, corpus):
        os.makedirs(folder, exist_ok=True)
        for name, data in files().items():
            if folder == corpus and not data:
                continue  # the replay runs the empty input on its own
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    sample = os.path.join(ROOT, "data", "sample_device", "config")
    os.makedirs(sample, exist_ok=True)
    with open(os.path.join(sample, "tzinfo.bin"), "wb") as f:
        f.write(files()["world.bin"])


if __name__ == "__main__":
    main()
