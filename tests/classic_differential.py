#!/usr/bin/env python3
"""Runs two builds of partigen on the same random classic command lines and
compares everything they give: standard output, standard error, the exit
status, out.wav and the patched ka1 file, byte for byte.

  python3 tests/classic_differential.py OLD_BINARY NEW_BINARY [cases] [seed]

A refactoring must leave the classic command line's bytes as they were;
this is the check to run against the binary from before it. The inputs
are made here: canonical 8- and 16-bit WAV files of random lengths and
contents (tones, noise, silence, extremes), some of them cut short or with
a damaged header, and ka1 files of random bytes.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def wav_bytes(rng, samples, bits):
    data = bytearray()
    for v in samples:
        if bits == 8:
            data.append(max(0, min(255, v + 128)))
        else:
            data += struct.pack('<h', max(-32768, min(32767, v)))
    rate = rng.choice([8000, 11025, 22050, 44100, 48000])
    align = bits // 8
    header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * align, align, bits)
    header += b'data' + struct.pack('<I', len(data))
    return bytearray(header + data)


def random_samples(rng):
    count = rng.choice([0, 1, 2, 7, 100, 199, 200, 1000, 4095, 4096, 4097, rng.randrange(1, 12000)])
    kind = rng.choice(['tone', 'noise', 'silence', 'extreme', 'saw'])
    peak = rng.choice([1, 100, 12000, 32767])
    period = rng.uniform(3, 600)
    out = []
    for i in range(count):
        if kind == 'tone':
            import math
            v = sum(math.sin(2 * math.pi * h * i / period) / h for h in range(1, 6))
            out.append(int(round(v * peak / 2)))
        elif kind == 'noise':
            out.append(rng.randint(-peak, peak))
        elif kind == 'silence':
            out.append(0)
        elif kind == 'extreme':
            out.append(rng.choice([-32768, 32767, 0]))
        else:
            out.append(int((i % int(period)) * 2 * peak / period) - peak)
    return out


def random_wav(rng):
    bits = rng.choice([8, 16, 16])
    data = wav_bytes(rng, random_samples(rng), bits)
    damage = rng.random()
    if damage < 0.08:
        data = data[:rng.randrange(0, len(data) + 1)]
    elif damage < 0.14 and len(data) > 44:
        at = rng.randrange(0, 44)
        data[at] = rng.randrange(256)
    return bytes(data)


def random_options(rng):
    options = []
    for _ in range(rng.choice([0, 1, 1, 2, 3, 4])):
        letter = rng.choice('beqtlv')
        if letter == 'v':
            options.append('-v')
            continue
        value = rng.choice([0, 1, 2, 3, 8, 16, 64, 65, 99, 100, 199, 200, 1000, 4095, 4096, 4097, -1, -3,
                            rng.randrange(-100, 5000), 2147483647, -2147483648])
        options.append('-%s%d' % (letter, value))
    return options


def run(binary, folder, args):
    result = subprocess.run([binary] + args, cwd=folder, capture_output=True, timeout=60)
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            files[name] = f.read()
    return result.returncode, result.stdout, result.stderr, files


def main():
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    rng = random.Random(seed)
    differing = 0
    with tempfile.TemporaryDirectory() as root:
        for case in range(cases):
            wav = random_wav(rng)
            args = random_options(rng) + ['in.wav']
            ka1 = None
            if rng.random() < 0.4:
                ka1 = bytes(rng.randrange(256) for _ in range(rng.choice([1060, 1060, 1100, 500])))
                args.append('patch.ka1')
            results = []
            for binary in (old, new):
                folder = os.path.join(root, 'run')
                shutil.rmtree(folder, ignore_errors=True)
                os.mkdir(folder)
                with open(os.path.join(folder, 'in.wav'), 'wb') as f:
                    f.write(wav)
                if ka1 is not None:
                    with open(os.path.join(folder, 'patch.ka1'), 'wb') as f:
                        f.write(ka1)
                results.append(run(binary, folder, args))
            if results[0] != results[1]:
                differing += 1
                print('case %d differs: %s' % (case, ' '.join(args)))
    print('%d of %d cases differ' % (differing, cases))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
