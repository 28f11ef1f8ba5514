#!/usr/bin/env python3
"""Writes COUNT canonical 16-bit mono WAV files of 4096 samples into DIR,
each one period of a few partials, for the batch figures of bench/run.sh.

usage: make_batch.py DIR COUNT
"""

import math
import os
import struct
import sys


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    n = 4096
    for k in range(count):
        data = b"".join(
            struct.pack("<h", int(9000 * math.sin(2 * math.pi * i / n) + 3000 * math.sin(2 * math.pi * (3 + k % 5) * i / n)))
            for i in range(n))
        header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
        header += b"fmt " + struct.pack("<IhHiiHH", 16, 1, 1, 44100, 88200, 2, 16)
        header += b"data" + struct.pack("<I", len(data))
        with open(os.path.join(folder, "tone%04d.wav" % k), "wb") as f:
            f.write(header + data)


if __name__ == "__main__":
    main()
