#!/usr/bin/python3
"""Each harmonic of real struck and plucked notes frame by frame: partigen's
--envelopes, and atsa's partial tracks (csound-utils), against an
independent reading: at each of partigen's frames, Praat's pitch there and
a least-squares fit of sines at its harmonics over three periods of the
recording (a rectangular window, no frame of partigen's). Levels are on
each reading's own scale (127 for its strongest harmonic anywhere in the
note); frames where the fit reads 60 or more count.

usage: real.py PARTIGEN NOTE.wav ...    (the notes of bench/real/make_corpus.py:
       pianos, guitars, a harpsichord, a harp)
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as envelope_run  # noqa: E402

HARMONICS = 12
HERE = os.path.dirname(os.path.abspath(__file__))


def read_mono(path):
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        channels = w.getnchannels()
        width = w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 2:
        x = np.frombuffer(raw, dtype="<i2").astype(float) / 32768.0
    elif width == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3)
        x = ((b[:, 0].astype(np.int32) | (b[:, 1].astype(np.int32) << 8) | (b[:, 2].astype(np.int32) << 16)) << 8 >> 8) / 8388608.0
    else:
        x = np.frombuffer(raw, dtype="<i4").astype(float) / 2147483648.0
    return x.reshape(-1, channels).mean(axis=1), rate


def praat_track(path, floor, ceiling):
    out = subprocess.run(["praat", "--run", os.path.join(HERE, "pitch_track.praat"), path, repr(floor), repr(ceiling)],
                         capture_output=True, text=True)
    rows = [line.split() for line in out.stdout.splitlines() if line.strip()]
    return np.array([[float(a), float(b)] for a, b in rows]) if rows else np.zeros((0, 2))


def fitted_amplitudes(x, rate, t, f0):
    """Each harmonic's amplitude at t by least squares over three periods."""
    half = int(round(1.5 * rate / f0))
    centre = int(round(t * rate))
    if centre - half < 0 or centre + half >= len(x):
        return None
    n = np.arange(-half, half + 1)
    seg = x[centre - half:centre + half + 1]
    columns = []
    for h in range(1, HARMONICS + 1):
        if h * f0 >= 0.45 * rate:
            break
        w = 2 * math.pi * h * f0 / rate
        columns += [np.cos(w * n), np.sin(w * n)]
    A = np.array(columns).T
    coef, *_ = np.linalg.lstsq(A, seg, rcond=None)
    amps = np.hypot(coef[0::2], coef[1::2])
    return np.pad(amps, (0, HARMONICS - len(amps)))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program = sys.argv[1]
    totals = {"partigen": [0, 0], "atsa": [0, 0]}
    with tempfile.TemporaryDirectory() as work:
        for path in sys.argv[2:]:
            x, rate = read_mono(path)
            out_csv = os.path.join(work, "e.csv")
            done = subprocess.run([program, "--auto", f"-t{HARMONICS}", f"--envelopes={out_csv}",
                                   f"--out={os.path.join(work, 'o.wav')}", path], capture_output=True, text=True)
            if done.returncode != 0:
                print(f"{os.path.basename(path)}: partigen refused it")
                continue
            rows = list(csv.reader(open(out_csv)))[1:]
            times = np.array([float(r[1]) for r in rows])
            ours = np.array([[float(v) for v in r[3:]] for r in rows])
            f_read = float(done.stdout.split("frequency=")[1].split()[0])
            track = praat_track(path, max(30.0, 0.5 * f_read), min(2000.0, 2.0 * f_read))
            if len(track) == 0:
                continue
            fits = []
            for t in times:
                j = int(np.argmin(np.abs(track[:, 0] - t)))
                f0 = track[j, 1]
                if f0 <= 0 or abs(track[j, 0] - t) > 0.01 or abs(1200 * math.log2(f0 / f_read)) > 100:
                    fits.append(None)
                    continue
                fits.append(fitted_amplitudes(x, rate, t, f0))
            strongest = max((np.max(a) for a in fits if a is not None), default=0.0)
            if strongest <= 0:
                continue
            # atsa, set for the note's pitch, read at the same times.
            ats_levels = None
            ats_path = os.path.join(work, "a.ats")
            if subprocess.run(["atsa", path, ats_path, f"-l{0.8 * f_read:.1f}", "-c4", "-F1", "-m-90", "-T-20", "-S-20"],
                              capture_output=True).returncode == 0 and os.path.exists(ats_path):
                tone = {"frequency": f_read, "harmonics": [{"ratio": h} for h in range(1, HARMONICS + 1)]}
                ats_levels = envelope_run.peer_levels_ats(envelope_run.read_ats(ats_path), tone, times).T
            counted = {"partigen": [0, 0], "atsa": [0, 0]}
            for i, a in enumerate(fits):
                if a is None:
                    continue
                truth = envelope_run.level(a / strongest)
                mask = truth >= 60
                for name, levels in (("partigen", ours[i]), ("atsa", None if ats_levels is None else ats_levels[i])):
                    if levels is None:
                        continue
                    counted[name][0] += int(np.sum(mask))
                    counted[name][1] += int(np.sum(mask & (np.abs(levels - truth) <= 2)))
            for name in totals:
                totals[name][0] += counted[name][0]
                totals[name][1] += counted[name][1]
            print(f"{os.path.basename(path)}: " + ", ".join(
                f"{n} {100.0 * c[1] / max(1, c[0]):.1f}% of {c[0]}" for n, c in counted.items()))
    print("frames within 2 levels of the fit, harmonics at 60 or more: " + ", ".join(
        f"{n} {100.0 * c[1] / max(1, c[0]):.1f}% of {c[0]}" for n, c in totals.items()))


if __name__ == "__main__":
    main()
