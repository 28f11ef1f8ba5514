#!/usr/bin/python3
"""The envelope benchmark: each harmonic's level frame by frame on made
tones whose envelopes are known exactly (make_tones.py), for partigen's
--envelopes and, side by side, for atsa's and hetro's partial tracks
(csound-utils), read at partigen's frame times; then partigen's envelope
figures (attack, decay slope, sustain, release) against the truth, and
the time each tool takes.

usage: run.py PARTIGEN TONES_DIR [--peers]
"""
import argparse
import csv
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_tones  # noqa: E402

LEVELS_PER_DB = 8.0 / (20.0 * math.log10(2.0))


def level(ratio):
    """The 0..127 level of an amplitude ratio, as partigen rounds it."""
    ratio = np.asarray(ratio, dtype=float)
    with np.errstate(divide="ignore"):
        v = 8.0 * np.log2(np.abs(ratio)) + 127.0
    v = np.where(np.isfinite(v), np.ceil(v), 0.0)
    return np.maximum(v, 0.0)


def truth_amplitudes(tone, times):
    """Entry [h-1][i]: harmonic h's amplitude at times[i]."""
    return np.array([make_tones.amplitude(p, np.asarray(times, dtype=float)) if p["peak"] > 0 else np.zeros(len(times))
                     for p in tone["harmonics"]])


def truth_strongest(tone):
    return max(p["peak"] for p in tone["harmonics"])


def score(levels, truth_levels):
    """Frames (harmonic, time) where the truth is at 60 or more, and those
    within one level of it."""
    mask = truth_levels >= 60
    good = np.abs(levels - truth_levels) <= 1
    return int(np.sum(mask)), int(np.sum(mask & good))


def run_partigen(program, path, work):
    out_csv = os.path.join(work, "e.csv")
    start = time.perf_counter()
    result = subprocess.run([program, "--auto", "--json", f"--envelopes={out_csv}", f"-t{make_tones.HARMONICS}",
                             f"--out={os.path.join(work, 'o.wav')}", path], capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        return None, None, seconds
    with open(out_csv) as f:
        rows = list(csv.reader(f))[1:]
    times = np.array([float(r[1]) for r in rows])
    levels = np.array([[float(v) for v in r[3:]] for r in rows]).T
    report = json.loads(result.stdout)
    return (times, levels), report["envelopes"]["harmonics"], seconds


def read_ats(path):
    """Frame times and each partial's amplitude and frequency from an ATS file."""
    data = open(path, "rb").read()
    header = struct.unpack("<10d", data[:80])
    _, rate, frame_size, window_size, partials, frames, amp_max, freq_max, duration, kind = header
    partials, frames, kind = int(partials), int(frames), int(kind)
    per_partial = 3 if kind in (2, 4) else 2
    noise = 25 if kind in (3, 4) else 0
    per_frame = 1 + partials * per_partial + noise
    values = np.frombuffer(data[80:80 + 8 * per_frame * frames], dtype="<f8").reshape(frames, per_frame)
    times = values[:, 0]
    amps = values[:, 1::per_partial][:, :partials]
    freqs = values[:, 2::per_partial][:, :partials]
    return times, amps, freqs


def run_atsa(path, tone, work):
    out = os.path.join(work, "a.ats")
    f0 = tone["frequency"]
    start = time.perf_counter()
    # Window cycles and the lowest frequency set for the tone, as a user
    # who knows its pitch would.
    result = subprocess.run(["atsa", path, out, f"-l{0.8 * f0:.1f}", "-c4", "-F1", "-m-90", "-T-20", "-S-20"],
                            capture_output=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0 or not os.path.exists(out):
        return None, seconds
    return read_ats(out), seconds


def read_het(path):
    """Each harmonic's amplitude breakpoints (time ms, value) from het_export's
    text: "HETRO N," then, for each harmonic, -1 and its amplitude's (time,
    value) pairs, then -2 and its frequency's."""
    text_path = path + ".txt"
    subprocess.run(["het_export", path, text_path], capture_output=True)
    with open(text_path) as f:
        fields = f.read().replace("\n", ",").split(",")
    numbers = [int(v) for v in fields[1:] if v.strip()]
    amps = {}
    partial = 0
    # The markers are the only negative numbers: each track runs to the next.
    starts = [i for i, v in enumerate(numbers) if v < 0] + [len(numbers)]
    for start, end in zip(starts, starts[1:]):
        values = numbers[start + 1:end]
        pairs = [(values[k], values[k + 1]) for k in range(0, len(values) - 1, 2)]
        if numbers[start] == -1:
            partial += 1
            amps[partial] = np.array(pairs, dtype=float)
    return amps


def run_hetro(path, tone, work):
    out = os.path.join(work, "h.het")
    start = time.perf_counter()
    result = subprocess.run(["hetro", f"-f{tone['frequency']:.2f}", f"-h{make_tones.HARMONICS}", "-n1024", "-m0",
                             path, out], capture_output=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0 or not os.path.exists(out):
        return None, seconds
    return read_het(out), seconds


def peer_levels_ats(ats, tone, times):
    """Each harmonic's level at `times` from the ATS partial nearest its frequency."""
    frame_times, amps, freqs = ats
    strongest = np.max(amps)
    out = np.zeros((len(tone["harmonics"]), len(times)))
    for h, p in enumerate(tone["harmonics"]):
        target = p["ratio"] * tone["frequency"]
        track = np.zeros(len(frame_times))
        for j in range(len(frame_times)):
            near = np.abs(freqs[j] - target) < 0.35 * tone["frequency"]
            if np.any(near):
                track[j] = np.max(np.where(near, amps[j], 0.0))
        out[h] = np.interp(times, frame_times, track)
    return level(out / strongest)


def peer_levels_het(het, tone, times):
    out = np.zeros((len(tone["harmonics"]), len(times)))
    strongest = max((np.max(a[:, 1]) for a in het.values() if len(a)), default=1.0)
    for h in range(len(tone["harmonics"])):
        a = het.get(h + 1)
        if a is None or len(a) == 0:
            continue
        out[h] = np.interp(times, a[:, 0] / 1000.0, a[:, 1])
    return level(out / strongest)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("partigen")
    parser.add_argument("tones")
    parser.add_argument("--peers", action="store_true")
    args = parser.parse_args()
    truth = json.load(open(os.path.join(args.tones, "truth.json")))
    totals = {}
    shapes = {"attack": [], "decay": [], "sustain": [], "release": []}
    times_taken = {"partigen": 0.0, "atsa": 0.0, "hetro": 0.0}
    with tempfile.TemporaryDirectory() as work:
        for name, tone in sorted(truth["tones"].items()):
            path = os.path.join(args.tones, name)
            category = tone["category"]
            frames, harmonics, seconds = run_partigen(args.partigen, path, work)
            times_taken["partigen"] += seconds
            if frames is None:
                print(f"{name}: partigen refused it")
                continue
            times, levels = frames
            true_amps = truth_amplitudes(tone, times)
            true_levels = level(true_amps / truth_strongest(tone))
            counted, good = score(levels, true_levels)
            row = totals.setdefault(category, {"partigen": [0, 0], "atsa": [0, 0], "hetro": [0, 0]})
            row["partigen"][0] += counted
            row["partigen"][1] += good
            peers = (("atsa", run_atsa, peer_levels_ats), ("hetro", run_hetro, peer_levels_het))
            for peer, analyse, levels_of in peers if args.peers else ():
                tracks, s = analyse(path, tone, work)
                times_taken[peer] += s
                if tracks is not None:
                    c, g = score(levels_of(tracks, tone, times), true_levels)
                    row[peer][0] += c
                    row[peer][1] += g
            strongest = truth_strongest(tone)
            for p, got in zip(tone["harmonics"], harmonics):
                if p["peak"] <= 0 or not got.get("heard"):
                    continue
                peak_level = 8.0 * math.log2(p["peak"] / strongest) + 127.0
                if peak_level < 80:
                    continue
                if got["attack"] is not None:
                    shapes["attack"].append((category, abs(got["attack"] - 0.8 * p["attack"]), 0.8 * p["attack"]))
                true_decay = -p["decay_db"] * LEVELS_PER_DB
                shapes["decay"].append((category, abs(got["decay"] / true_decay - 1.0), true_decay))
                if p["sustain_db"] is not None and got["sustain"] is not None:
                    shapes["sustain"].append((category, abs(got["sustain"] - (peak_level + p["sustain_db"] * LEVELS_PER_DB)), 0))
                if got["release"] is not None:
                    shapes["release"].append((category, abs(got["release"] / (60.0 / p["release_db"]) - 1.0), 0))
    print("frames within one level of the truth, harmonics at 60 or more:")
    tools = ["partigen"] + (["atsa", "hetro"] if args.peers else [])
    print(f"{'category':<10} " + " ".join(f"{t:>18}" for t in tools))
    for category, row in totals.items():
        print(f"{category:<10} " + " ".join(f"{100.0 * row[t][1] / max(1, row[t][0]):7.2f}% of {row[t][0]:>6}" for t in tools))
    print("envelope figures (harmonics peaking at 80 or more):")
    for figure, rows in shapes.items():
        if not rows:
            continue
        errors = np.array([r[1] for r in rows])
        if figure == "attack":
            print(f"  attack (10-90% rise): within 2 ms on {100.0 * np.mean(errors <= 0.002):.1f}% of {len(rows)}, "
                  f"median error {1000 * np.median(errors):.2f} ms")
        elif figure == "sustain":
            print(f"  sustain: within one level on {100.0 * np.mean(errors <= 1.0):.1f}% of {len(rows)}")
        else:
            print(f"  {figure}: within 5% on {100.0 * np.mean(errors <= 0.05):.1f}% of {len(rows)}, "
                  f"median error {100 * np.median(errors):.2f}%")
    print("time: " + ", ".join(f"{t} {times_taken[t]:.2f} s" for t in tools))


if __name__ == "__main__":
    main()
