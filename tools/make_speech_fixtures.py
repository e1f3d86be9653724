#!/usr/bin/env python3
"""Writes the external-content archives the speech tests read.

Usage: tools/make_speech_fixtures.py [OUTPUT_FOLDER]
(default: tests/fixtures/speech/external beside this script's repository).
Each archive is named after the bucket of the phrases it holds, as the
prerecorded speech engine looks them up. The output is committed; run this
again after changing it.
"""
import os
import sys
import zipfile

DATE = (2020, 1, 2, 3, 4, 6)

# Phrase file names (phrase and extension) with their contents.
PHRASES = {
    "Main Street.ogg": b"ogg:Main Street",
    "\u6771\u4eac.wav": b"wav:Tokyo",            # a part of "Tokyo (station)"
    "\u99c5.spx": b"spx:station",                # the other part
    "\uff21\uffe3\uff22.ogg": b"ogg:A-B macron",  # found through the tilde fallback
}


def bucket(phrase):
    h = 0
    for byte in reversed(phrase.encode("utf-8")):
        signed = byte - 256 if byte > 127 else byte
        h = (signed + 2 * h) & 0xFFFFFFFF
    return (h // 8) % 100


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "tests", "fixtures", "speech", "external")
    os.makedirs(out, exist_ok=True)
    archives = {}
    for name, data in PHRASES.items():
        phrase = name.rsplit(".", 1)[0]
        archives.setdefault(bucket(phrase), []).append((name, data))
    for number, entries in sorted(archives.items()):
        with zipfile.ZipFile(os.path.join(out, "%02d.zip" % number), "w") as archive:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=DATE)
                info.compress_type = zipfile.ZIP_STORED
                info.create_system = 0
                info.flag_bits |= 0x800  # UTF-8 names
                archive.writestr(info, data)


if __name__ == "__main__":
    main()
