#!/usr/bin/python3
"""Writes made tones of known pitch for the pitch benchmark: six spectrum shapes
under several kinds of motion, at 110, 220, 440 and 880 Hz; with --held-out, at
131, 294, 523 and 659 Hz with other random draws, for checking thresholds on
tones they were not tuned on.

Every tone integrates its phase sample by sample (phase += 2*pi*f(t)/rate), and
partial h is a_h * sin(r_h * phase + phi_h) with r_h = h (h * sqrt(1 + B h^2) for
stretched partials), so each partial keeps its amplitude whatever the pitch does.
The truth is the time mean of f(t) times r_1 (the fundamental's own frequency).

usage: make_tones.py [--held-out] [OUTDIR]      (needs numpy: Debian's python3-numpy)
"""

import json
import math
import os
import struct
import sys

import numpy as np

RATE = 48000
SECONDS = 1.5
EDGE = 0.02
TOP = 0.45  # no partial reaches past this share of the rate
MOST = 40  # partials at most

SHAPES = ["falling", "odd", "formant", "random", "high", "missing"]
# The benchmark's 120 tones: these five motions; the others are reported apart.
MAIN_MOTIONS = ["steady", "vibrato30", "vibrato50", "drift20", "stretched"]
EXTRA_MOTIONS = ["vibrato10", "noise20"]
PITCHES = [110.0, 220.0, 440.0, 880.0]
# Tones no threshold was tuned on: other pitches, other random draws.
HELD_OUT_PITCHES = [130.8, 293.7, 523.3, 659.3]
HELD_OUT_SEED = 100001
STRETCH = 1e-4  # B: partial 16 at +22 cents, partial 28 at +65


def levels_db(shape, count, f0, rng):
    h = np.arange(1, count + 1, dtype=float)
    if shape == "falling":
        return -20 * np.log10(h)
    if shape == "odd":
        db = -20 * np.log10(h)
        db[1::2] = -np.inf
        return db
    if shape == "formant":
        # A bump near 1 kHz on a falling slope: the harmonic nearest it is the strongest.
        centre = 1000.0
        return -12 * np.log2(h) + 24 * np.exp(-0.5 * (np.log2(h * f0 / centre) / 0.35) ** 2)
    if shape == "random":
        return rng.uniform(-30.0, 0.0, count)
    if shape == "high":
        # The strongest harmonic high (the 28th, or the highest the rate allows
        # less two), the fundamental 25 dB below it, the rest between.
        peak = min(28, count - 2)
        db = -25.0 + 25.0 * np.exp(-0.5 * ((h - peak) / 3.0) ** 2)
        db[0] = -25.0
        return db
    if shape == "missing":
        db = -20 * np.log10(h)
        db[0] = -np.inf
        return db
    raise ValueError(shape)


def pitch_track(motion, f0, n, rng):
    t = np.arange(n) / RATE
    if motion.startswith("vibrato"):
        depth = float(motion[len("vibrato"):])
        cents = depth * np.sin(2 * math.pi * 5.5 * t + rng.uniform(0, 2 * math.pi))
    elif motion.startswith("drift"):
        cents = float(motion[len("drift"):]) * (t / t[-1] - 0.5)
    else:
        cents = np.zeros(n)
    return f0 * 2.0 ** (cents / 1200.0)


def make(shape, motion, f0, seed):
    rng = np.random.default_rng(seed)
    n = int(SECONDS * RATE)
    f = pitch_track(motion, f0, n, rng)
    stretch = STRETCH if motion == "stretched" else 0.0
    ratio = lambda h: h * math.sqrt(1.0 + stretch * h * h)
    count = 1
    while count < MOST and ratio(count + 1) * f.max() < TOP * RATE:
        count += 1
    db = levels_db(shape, count, f0, rng)
    amps = np.where(np.isfinite(db), 10.0 ** (db / 20.0), 0.0)
    phase = np.cumsum(2 * math.pi * f / RATE)
    x = np.zeros(n)
    for h in range(1, count + 1):
        if amps[h - 1] > 0:
            x += amps[h - 1] * np.sin(ratio(h) * phase + rng.uniform(0, 2 * math.pi))
    if motion.startswith("noise"):
        snr = float(motion[len("noise"):])
        x += rng.normal(0.0, math.sqrt(np.mean(x ** 2) / 10 ** (snr / 10)), n)
    edge = int(EDGE * RATE)
    ramp = 0.5 - 0.5 * np.cos(np.linspace(0, math.pi, edge))
    x[:edge] *= ramp
    x[-edge:] *= ramp[::-1]
    x *= 0.7 / np.max(np.abs(x))
    return x, float(np.mean(f)) * ratio(1), count


def write_wav(path, x):
    ints = np.round(x * 32767).astype("<i2")
    data = ints.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as out:
        out.write(header + data)


def main():
    args = [a for a in sys.argv[1:] if a != "--held-out"]
    held_out = "--held-out" in sys.argv[1:]
    out = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "held-out" if held_out else "tones")
    os.makedirs(out, exist_ok=True)
    truth = []
    seed = HELD_OUT_SEED if held_out else 1
    for motion in MAIN_MOTIONS + EXTRA_MOTIONS:
        for shape in SHAPES:
            for f0 in HELD_OUT_PITCHES if held_out else PITCHES:
                name = "%s_%s_%d.wav" % (shape, motion, round(f0))
                x, mean, count = make(shape, motion, f0, seed)
                write_wav(os.path.join(out, name), x)
                truth.append({"file": name, "shape": shape, "motion": motion, "f0": f0, "f0_mean": mean,
                              "partials": count, "main": motion in MAIN_MOTIONS})
                seed += 1
    with open(os.path.join(out, "truth.json"), "w") as t:
        json.dump(truth, t, indent=1)
    print("%d tones in %s" % (len(truth), out))


if __name__ == "__main__":
    main()
