#!/usr/bin/env python3
"""Packs the bundled language and voice of data/regional into the
program's content folder.

    make_regional_packages.py CONTENT

CONTENT is the program's "content" folder. It receives lang/english.zip
and lang/german.zip (the English and the German language: "info.ini" and
its dictionary) and voice/english.zip (the English script voice), one
archive per folder of data/regional/lang and data/regional/voice. The archives are stored (not
compressed) with fixed dates, so the same sources always give the same
bytes.
"""

import os
import sys
import zipfile

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "regional")
KINDS = ("lang", "voice")
# Dates before 1980 cannot be stored; a fixed one keeps the archives equal.
FIXED_DATE = (2020, 1, 1, 0, 0, 0)


def pack_folder(source, target):
    """Stores every file below source in the archive target, with "/"
    separated names relative to source, in name order."""
    with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as archive:
        for folder, dirs, names in os.walk(source):
            dirs.sort()
            for name in sorted(names):
                full = os.path.join(folder, name)
                info = zipfile.ZipInfo(os.path.relpath(full, source).replace(os.sep, "/"), FIXED_DATE)
                info.external_attr = 0o644 << 16
                with open(full, "rb") as f:
                    archive.writestr(info, f.read())


def make_packages(content):
    """Writes CONTENT/lang/<name>.zip and CONTENT/voice/<name>.zip; the
    paths written, in order."""
    written = []
    for kind in KINDS:
        base = os.path.join(SOURCES, kind)
        target_folder = os.path.join(content, kind)
        os.makedirs(target_folder, exist_ok=True)
        for name in sorted(os.listdir(base)):
            if not os.path.isdir(os.path.join(base, name)):
                continue
            target = os.path.join(target_folder, name + ".zip")
            pack_folder(os.path.join(base, name), target)
            written.append(target)
    return written


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make_packages(sys.argv[1])


if __name__ == "__main__":
    main()
