#!/usr/bin/env python3
"""Makes the UI's click sound: a short decaying 2 kHz tone, mono 16-bit at
22050 Hz, as a WAV file.

    make_click_sound.py OUT.wav
"""

import math
import struct
import sys

RATE = 22050
FREQUENCY = 2000.0
DURATION_MS = 40
AMPLITUDE = 12000


def click_samples():
    count = RATE * DURATION_MS // 1000
    samples = []
    for i in range(count):
        envelope = math.exp(-6.0 * i / count)
        samples.append(int(AMPLITUDE * envelope * math.sin(2.0 * math.pi * FREQUENCY * i / RATE)))
    return samples


def click_wav():
    data = struct.pack("<%dh" % len(click_samples()), *click_samples())
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], "wb") as out:
        out.write(click_wav())


if __name__ == "__main__":
    main()
