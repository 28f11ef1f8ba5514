#!/usr/bin/python3
"""Writes made tones whose harmonic amplitudes are known exactly, and their truth.

Every tone is a sum of sines driven by one integrated phase (phase += 2*pi*f(t)/rate
per sample), harmonic h at h*phase (a stretched partial at its own ratio times the
phase), so a harmonic's amplitude is the same at every instant whatever the pitch
does. The truth is that amplitude, and the level it reads on the 0..127 scale.

usage: make_tones.py [OUTDIR] [--per N] [--seed S]
"""

import argparse
import json
import math
import os
import struct
import sys

import numpy as np

RATE = 48000
SECONDS = 2.0
EDGE = 0.02  # raised-cosine fade in and out, so the ends do not click
TOP = 0.45  # no partial reaches past this share of the rate at any instant
BITS = 24


def level_of(amp, strongest):
    if amp <= 0.0:
        return 0
    return max(0, math.ceil(8.0 * math.log2(amp / strongest)) + 127)


def write_wav(path, samples, rate=RATE, bits=BITS):
    """Mono integer PCM, the canonical 44-byte header."""
    full = (1 << (bits - 1)) - 1
    ints = np.clip(np.round(samples * full), -full - 1, full).astype(np.int64)
    width = bits // 8
    if bits == 16:
        data = ints.astype("<i2").tobytes()
    else:
        raw = ints.astype("<i4").view(np.uint8).reshape(-1, 4)
        data = raw[:, :width].tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * width, width, bits)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as out:
        out.write(header + data)


def draw_levels(rng, count):
    """A spectral slope plus random dB, as fractional levels within 40..127 (8 levels are 6 dB)."""
    slope = rng.uniform(6.0, 18.0)  # levels lost per doubling of the harmonic number
    levels = 127.0 - slope * np.log2(np.arange(1, count + 1)) + rng.normal(0.0, 8.0, count)
    levels = np.clip(levels, 40.2, None)
    levels += 127.0 - levels.max()
    # The strongest need not be the fundamental: lift one low harmonic now and then.
    if rng.random() < 0.4:
        pick = int(rng.integers(1, min(count, 6)))
        levels[pick] = 127.0
        levels[0] = min(levels[0], 127.0 - rng.uniform(1.0, 12.0))
    return np.clip(levels, 40.2, 127.0)


def pitch_track(rng, kind, params, f0, n):
    """Instantaneous fundamental frequency for every sample, in Hz."""
    t = np.arange(n) / RATE
    if kind == "vibrato":
        cents = params["depth_cents"] * np.sin(2 * math.pi * params["rate_hz"] * t + params["start_phase"])
    elif kind == "drift":
        cents = params["glide_cents"] * (t / t[-1] - 0.5)
    elif kind == "jitter":
        # A random walk of the period, pulled back to the centre so it stays within a few cents.
        step_n = 480  # new direction every 10 ms, smoothly joined
        steps = n // step_n + 2
        walk = np.zeros(steps)
        sd = params["step_cents"]
        for i in range(1, steps):
            walk[i] = 0.95 * walk[i - 1] + rng.normal(0.0, sd)
        cents = np.interp(np.arange(n), np.arange(steps) * step_n, walk)
    else:
        cents = np.zeros(n)
    return f0 * np.exp2(cents / 1200.0)


def make_tone(rng, name, category, kind, params):
    n = int(round(SECONDS * RATE))
    f0 = float(math.exp(rng.uniform(math.log(80.0), math.log(1000.0))))
    freq = pitch_track(rng, kind, params, f0, n)
    fmax = float(freq.max())

    stretch_b = params.get("stretch_b", 0.0)
    count = int(rng.integers(20, 41))
    ratios = [h * math.sqrt(1.0 + stretch_b * h * h) for h in range(1, count + 1)]
    while count > 1 and ratios[count - 1] * fmax >= TOP * RATE:
        count -= 1
    ratios = ratios[:count]

    levels = draw_levels(rng, count)
    amps = np.exp2((levels - 127.0) / 8.0)
    phases = rng.uniform(0.0, 2 * math.pi, count)

    # The phase of each sample is the sum of the frequencies before it, so that sample 0 has phase 0.
    phase = np.concatenate(([0.0], np.cumsum(2 * math.pi * freq[:-1] / RATE)))
    tone = np.zeros(n)
    for r, a, p in zip(ratios, amps, phases):
        tone += a * np.sin(r * phase + p)

    extra = np.zeros(n)
    if kind == "subharmonic":
        sub = amps.max() * 10 ** (params["sub_db"] / 20.0)
        extra += sub * np.sin(0.5 * phase + rng.uniform(0.0, 2 * math.pi))
    tone_power = float(np.sum(amps**2) / 2.0)
    if kind == "noise":
        noise_power = tone_power / 10 ** (params["snr_db"] / 10.0)
        extra += rng.normal(0.0, math.sqrt(noise_power), n)

    signal = tone + extra
    edge = int(EDGE * RATE)
    ramp = 0.5 - 0.5 * np.cos(np.linspace(0.0, math.pi, edge))
    signal[:edge] *= ramp
    signal[-edge:] *= ramp[::-1]
    scale = 0.7 / float(np.max(np.abs(signal)))
    signal *= scale

    strongest = float(amps.max())
    harmonics = []
    for h in range(count):
        entry = {
            "harmonic": h + 1,
            "amplitude": float(amps[h] * scale),
            "level": level_of(float(amps[h]), strongest),
        }
        if stretch_b:
            entry["ratio"] = ratios[h]
        harmonics.append(entry)

    return signal, {
        "name": name,
        "file": name + ".wav",
        "category": category,
        "rate": RATE,
        "bits": BITS,
        "seconds": SECONDS,
        "f0": f0,
        # The time mean over the whole file, in Hz: the pitch an analyser should report.
        "f0_mean": float(freq.mean()),
        "f0_min": float(freq.min()),
        "f0_max": fmax,
        "harmonic_count": count,
        "params": params,
        "harmonics": harmonics,
    }


def stretch_for(cents, n):
    """B such that partial n lies the given cents above n*f0."""
    return (2 ** (cents / 600.0) - 1.0) / (n * n)


def categories(rng):
    """(category, kind, params factory) in a fixed order."""
    def vib(depth):
        return lambda: {"depth_cents": depth, "rate_hz": float(rng.uniform(4.0, 8.0)),
                        "start_phase": float(rng.uniform(0, 2 * math.pi))}
    return [
        ("steady", "steady", lambda: {}),
        ("vibrato10", "vibrato", vib(10.0)),
        ("vibrato30", "vibrato", vib(30.0)),
        ("vibrato50", "vibrato", vib(50.0)),
        ("vibrato100", "vibrato", vib(100.0)),
        ("drift20", "drift", lambda: {"glide_cents": 20.0}),
        ("drift50", "drift", lambda: {"glide_cents": 50.0}),
        ("jitter", "jitter", lambda: {"step_cents": 1.0}),
        # +9 cents at partial 8 is +36 at 16; +26 at 16 is +6.5 at 8: both kinds.
        ("stretched8", "stretched", lambda: {"stretch_b": stretch_for(9.0, 8)}),
        ("stretched16", "stretched", lambda: {"stretch_b": stretch_for(26.0, 16)}),
        ("noise40", "noise", lambda: {"snr_db": 40.0}),
        ("noise25", "noise", lambda: {"snr_db": 25.0}),
        ("subharmonic30", "subharmonic", lambda: {"sub_db": -30.0}),
    ]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("outdir", nargs="?", default=os.path.join(here, "tones"))
    parser.add_argument("--per", type=int, default=8, help="tones per category")
    parser.add_argument("--seed", type=int, default=20261213)
    args = parser.parse_args(argv)

    rng = np.random.default_rng(args.seed)
    os.makedirs(args.outdir, exist_ok=True)
    truth = []
    for category, kind, params in categories(rng):
        for i in range(args.per):
            name = "%s_%02d" % (category, i)
            signal, info = make_tone(rng, name, category, kind, params())
            write_wav(os.path.join(args.outdir, info["file"]), signal)
            truth.append(info)
    with open(os.path.join(args.outdir, "truth.json"), "w") as out:
        json.dump({"rate": RATE, "seed": args.seed, "tones": truth}, out, indent=1)
    print("%d tones in %s" % (len(truth), args.outdir))


if __name__ == "__main__":
    main(sys.argv[1:])
