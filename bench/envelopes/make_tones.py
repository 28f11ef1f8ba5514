#!/usr/bin/python3
"""Made tones whose every harmonic has a known envelope, for the envelope
benchmark (run.py).

Each harmonic rises linearly from the onset to its peak, falls
exponentially (a straight line in dB) to the level it sustains at, holds
it, and is released exponentially; each has its own attack, peak, decay,
sustain and release. The phase is integrated sample by sample, so the
amplitude of every harmonic at every instant is known exactly. Four
categories:

  steady     a held pitch
  vibrato    +-30 cents at 5.5 Hz
  stretched  partials stretched as a string's (f_h = h f sqrt(1 + B h^2)),
             each decaying all the way, with no sustain
  noise      steady tones in white noise 40 dB below the tone's power

usage: make_tones.py OUT_DIR [--seed N] [--count N]
Writes OUT_DIR/<category>-<i>.wav (24-bit mono, 44.1 kHz) and
OUT_DIR/truth.json with each tone's parameters.
"""
import argparse
import json
import os
import struct

import numpy as np

RATE = 44100
LENGTH = 2.0
ONSET = 0.1
RELEASE_AT = 1.55
HARMONICS = 12
CATEGORIES = ("steady", "vibrato", "stretched", "noise")
PITCHES = (110.0, 164.81, 220.0, 261.63, 329.63, 440.0, 523.25, 659.26)


def envelope_db(params, t):
    """The harmonic's level in dB relative to its peak at times t (seconds);
    -inf before the onset."""
    tau = t - ONSET
    out = np.full_like(t, -np.inf)
    attack = params["attack"]
    rising = (tau > 0) & (tau < attack)
    out[rising] = 20.0 * np.log10(tau[rising] / attack)
    after = tau >= attack
    level = -params["decay_db"] * (tau[after] - attack)
    if params["sustain_db"] is not None:
        level = np.maximum(level, params["sustain_db"])
    out[after] = level
    # The release starts from wherever the level stands at RELEASE_AT.
    tr = RELEASE_AT - ONSET
    if tr > attack:
        at_release = -params["decay_db"] * (tr - attack)
        if params["sustain_db"] is not None:
            at_release = max(at_release, params["sustain_db"])
        released = t >= RELEASE_AT
        out[released] = at_release - params["release_db"] * (t[released] - RELEASE_AT)
    return out


def amplitude(params, t):
    return params["peak"] * np.power(10.0, envelope_db(params, t) / 20.0)


def make_tone(category, index, rng):
    f0 = PITCHES[index % len(PITCHES)] * (1.0 + 0.01 * rng.uniform(-1, 1))
    stretch = rng.uniform(1e-4, 4e-4) if category == "stretched" else 0.0
    harmonics = []
    for h in range(1, HARMONICS + 1):
        decaying = category == "stretched"
        harmonics.append({
            "number": h,
            "ratio": h * np.sqrt(1.0 + stretch * h * h),
            "peak": float(0.3 / h ** rng.uniform(0.5, 1.2)),
            "attack": float(rng.uniform(0.005, 0.06) if not decaying else rng.uniform(0.002, 0.01)),
            "decay_db": float(rng.uniform(3.0, 40.0)) if not decaying else float(rng.uniform(6.0, 20.0) * (1 + 0.1 * h)),
            "sustain_db": None if decaying else float(-rng.uniform(4.0, 18.0)),
            "release_db": float(rng.uniform(40.0, 150.0)),
        })
    n = int(LENGTH * RATE)
    t = np.arange(n) / RATE
    if category == "vibrato":
        cents = 30.0 * np.sin(2 * np.pi * 5.5 * t + rng.uniform(0, 2 * np.pi))
    else:
        cents = np.zeros(n)
    frequency = f0 * np.power(2.0, cents / 1200.0)
    # The fundamental's phase in cycles, integrated by the trapezoid rule.
    cycles = np.concatenate(([0.0], np.cumsum(0.5 * (frequency[1:] + frequency[:-1]) / RATE)))
    x = np.zeros(n)
    for p in harmonics:
        if p["ratio"] * f0 * 2 ** (30 / 1200) >= 0.45 * RATE:
            p["peak"] = 0.0
            continue
        x += amplitude(p, t) * np.sin(2 * np.pi * p["ratio"] * cycles + rng.uniform(0, 2 * np.pi))
    noise_db = None
    if category == "noise":
        sounding = (t > ONSET) & (t < RELEASE_AT)
        power = float(np.mean(x[sounding] ** 2))
        sigma = np.sqrt(power / 1e4)
        x += sigma * rng.standard_normal(n)
        noise_db = -40.0
    # One factor for every amplitude: the levels, relative to the
    # strongest harmonic, stay as they are.
    x *= 0.7 / max(1e-9, float(np.max(np.abs(x))))
    return x, {"category": category, "frequency": f0, "stretch": stretch, "vibrato_cents": 30.0 if category == "vibrato" else 0.0,
               "noise_db": noise_db, "harmonics": harmonics}


def write_wav24(path, x):
    pcm = np.clip(np.round(x * 8388607.0), -8388608, 8388607).astype(np.int32)
    data = bytearray()
    for v in pcm:
        data += struct.pack("<i", int(v))[:3]
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 3, 3, 24))
        f.write(b"data" + struct.pack("<I", len(data)) + bytes(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--count", type=int, default=8)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    truth = {"rate": RATE, "onset": ONSET, "release_at": RELEASE_AT, "tones": {}}
    for category in CATEGORIES:
        for i in range(args.count):
            x, params = make_tone(category, i, rng)
            name = f"{category}-{i}.wav"
            write_wav24(os.path.join(args.out, name), x)
            truth["tones"][name] = params
    with open(os.path.join(args.out, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)


if __name__ == "__main__":
    main()
