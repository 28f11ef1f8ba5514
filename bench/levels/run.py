#!/usr/bin/env python3
"""How close partigen --auto and two other analysers come to exactly known harmonic levels.

usage: run.py [PARTIGEN] [--tones DIR] [--only NAME,...] [--results DIR]

PARTIGEN defaults to build/release/partigen. The tones come from make_tones.py
(made first when DIR holds no truth.json). The peers are atsa and hetro from
Debian's csound-utils; a peer that is not installed is left out, with a note.
"""

import argparse
import bisect
import csv
import json
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
COUNTED = 60  # only harmonics at or above this true level are scored
MIDDLE = (0.2, 0.8)  # share of the file the peers' tracks are averaged over
TIMEOUT = 60
# -T0 -S0: keep partials whatever their masking ratio, -m-120: however weak (the defaults
# drop weak harmonics); -F1: amplitudes and frequencies only, no residual.
ATSA_FLAGS = ["-T0", "-S0", "-m-120", "-F1"]
# Its lowest frequency sets its window (four cycles of it): just below the tone's lowest
# pitch, as its documentation advises, from the truth as hetro's fundamental is.
ATSA_LOWEST = 0.9


def level_of(amp, strongest):
    if amp <= 0.0 or strongest <= 0.0:
        return 0
    return max(0, math.ceil(8.0 * math.log2(amp / strongest)) + 127)


def levels_from(amps, count):
    """Levels of harmonics 1..count from {harmonic: amplitude}, relative to the strongest."""
    strongest = max([a for h, a in amps.items() if 1 <= h <= count] or [0.0])
    return [level_of(amps.get(h, 0.0), strongest) for h in range(1, count + 1)]


def harmonic_of(freq, tone):
    """The harmonic number nearest a partial's mean frequency, stretched tones included."""
    f0 = tone["f0_mean"]
    ratios = [h.get("ratio", float(h["harmonic"])) for h in tone["harmonics"]]
    r = freq / f0
    i = bisect.bisect_left(ratios, r)
    best = None
    for j in (i - 1, i):
        if 0 <= j < len(ratios) and (best is None or abs(ratios[j] - r) < abs(ratios[best] - r)):
            best = j
    if best is None:
        return None
    # Beyond the last partial, or far below the first: not one of the tone's harmonics.
    spacing = ratios[1] - ratios[0] if len(ratios) > 1 else 1.0
    if abs(ratios[best] - r) > 0.5 * spacing:
        return None
    return best + 1


# --- partigen -------------------------------------------------------------------------------

def run_partigen(exe, wav, tone, scratch):
    proc = subprocess.run([exe, "--auto", "--json", wav], cwd=scratch, capture_output=True,
                          timeout=TIMEOUT)
    try:
        doc = json.loads(proc.stdout.decode("utf-8", "replace"))
    except ValueError:
        return {"refused": True, "why": "no JSON (status %d)" % proc.returncode}
    if doc.get("status", proc.returncode) != 0 or not doc.get("harmonics"):
        why = "; ".join(doc.get("messages") or []) or "status %s" % doc.get("status")
        return {"refused": True, "why": why}
    count = tone["harmonic_count"]
    levels = [0] * count
    ratios = [None] * count
    for entry in doc["harmonics"]:
        h = entry.get("harmonic", 0)
        if 1 <= h <= count:
            levels[h - 1] = int(entry.get("level", 0))
            if entry.get("ratio") is not None:
                ratios[h - 1] = float(entry["ratio"])
    period = doc.get("period") or {}
    extra = {k: v for k, v in period.items()
             if k not in ("samples", "frequency", "note", "cents", "periods", "groups")}
    return {"refused": False, "levels": levels, "f0": period.get("frequency"),
            "ratios": ratios if any(r is not None for r in ratios) else None,
            "extra": extra}


# --- atsa -----------------------------------------------------------------------------------

def read_ats(path):
    """An .ats file: ten doubles of header, then frames of time and (amp, freq[, phase]) per
    partial [and 25 residual bands]. The byte order is the writer's: the magic 123 tells it."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 80:
        raise ValueError("ats file too short")
    order = "<" if struct.unpack("<d", data[:8])[0] == 123.0 else ">"
    if struct.unpack(order + "d", data[:8])[0] != 123.0:
        raise ValueError("not an ats file")
    head = struct.unpack(order + "10d", data[:80])
    partials, frames, kind = int(head[4]), int(head[5]), int(head[9])
    per = {1: 2, 2: 3, 3: 2, 4: 3}.get(kind)
    if per is None or partials < 0 or frames < 0:
        raise ValueError("unknown ats layout")
    width = 1 + partials * per + (25 if kind in (3, 4) else 0)
    if 80 + frames * width * 8 > len(data):
        raise ValueError("ats file shorter than its header says")
    out = []
    for i in range(frames):
        v = struct.unpack_from(order + "%dd" % width, data, 80 + i * width * 8)
        out.append((v[0], [(v[1 + p * per], v[2 + p * per]) for p in range(partials)]))
    return head, out


def run_atsa(exe, wav, tone, scratch):
    ats = os.path.join(scratch, "tone.ats")
    cmd = [exe, wav, ats] + ATSA_FLAGS + ["-H%d" % (tone["rate"] // 2),
                                          "-l%.2f" % (ATSA_LOWEST * tone["f0_min"])]
    proc = subprocess.run(cmd, cwd=scratch, capture_output=True, timeout=TIMEOUT)
    if proc.returncode != 0 or not os.path.exists(ats):
        return {"refused": True, "why": "status %d" % proc.returncode}
    try:
        head, frames = read_ats(ats)
    except ValueError as e:
        return {"refused": True, "why": str(e)}
    lo, hi = MIDDLE[0] * tone["seconds"], MIDDLE[1] * tone["seconds"]
    middle = [parts for t, parts in frames if lo <= t <= hi]
    if not middle:
        return {"refused": True, "why": "no frames"}
    partials = len(middle[0])
    # A track is one harmonic for its whole life: the one nearest its mean frequency.
    owner = []
    for p in range(partials):
        live = [(a, f) for parts in middle for a, f in [parts[p]] if a > 0.0]
        weight = sum(a for a, _ in live)
        owner.append(harmonic_of(sum(a * f for a, f in live) / weight, tone) if weight > 0 else None)
    # A harmonic broken into several tracks is the strongest of them in each frame.
    sums = {}
    for parts in middle:
        frame = {}
        for p, (a, _) in enumerate(parts):
            h = owner[p]
            if h is not None and a > frame.get(h, 0.0):
                frame[h] = a
        for h, a in frame.items():
            sums[h] = sums.get(h, 0.0) + a
    amps = {h: s / len(middle) for h, s in sums.items()}
    if not amps:
        return {"refused": True, "why": "no partial on a harmonic"}
    return {"refused": False, "levels": levels_from(amps, tone["harmonic_count"])}


# --- hetro ----------------------------------------------------------------------------------

def read_hetro(path):
    """hetro's output: after an optional 'HETRO n' line, integers (text, comma separated, or
    16-bit binary in older writers): per harmonic, -1 and (time ms, amplitude) pairs, then
    -2 and (time ms, frequency) pairs, each list ended by 32767."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"HETRO"):
        text = data.split(b"\n", 1)[1] if b"\n" in data else b""
        values = [int(x) for x in text.replace(b"\n", b",").split(b",") if x.strip()]
    else:
        values = list(struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2]))
    amps, i = [], 0
    while i < len(values):
        marker = values[i]
        i += 1
        pairs = []
        while i + 1 < len(values) and values[i] != 32767:
            pairs.append((values[i], values[i + 1]))
            i += 2
        i += 1  # the 32767
        if marker == -1:
            amps.append(pairs)
        elif marker != -2:
            raise ValueError("unknown hetro marker %d" % marker)
    return amps


def mean_between(pairs, lo, hi, steps=200):
    if not pairs:
        return 0.0
    times = [t for t, _ in pairs]
    total = 0.0
    for k in range(steps):
        t = lo + (hi - lo) * (k + 0.5) / steps
        j = bisect.bisect_right(times, t)
        if j == 0:
            v = pairs[0][1]
        elif j == len(pairs):
            v = pairs[-1][1]
        else:
            (t0, v0), (t1, v1) = pairs[j - 1], pairs[j]
            v = v0 if t1 == t0 else v0 + (v1 - v0) * (t - t0) / (t1 - t0)
        total += v
    return total / steps


def run_hetro(exe, wav, tone, scratch):
    het = os.path.join(scratch, "tone.het")
    # It needs the fundamental and the number of harmonics; -m0 keeps the weak ones.
    cmd = [exe, "-f%.4f" % tone["f0_mean"], "-h%d" % tone["harmonic_count"], "-m0", wav, het]
    proc = subprocess.run(cmd, cwd=scratch, capture_output=True, timeout=TIMEOUT)
    if proc.returncode != 0 or not os.path.exists(het):
        return {"refused": True, "why": "status %d" % proc.returncode}
    try:
        tracks = read_hetro(het)
    except ValueError as e:
        return {"refused": True, "why": str(e)}
    lo, hi = (m * tone["seconds"] * 1000.0 for m in MIDDLE)
    amps = {k + 1: mean_between(p, lo, hi) for k, p in enumerate(tracks)}
    if not any(amps.values()):
        return {"refused": True, "why": "no amplitudes"}
    return {"refused": False, "levels": levels_from(amps, tone["harmonic_count"])}


# --- scoring --------------------------------------------------------------------------------

def cents(a, b):
    return 1200.0 * math.log2(a / b)


def score(tone, result):
    truth = [h["level"] for h in tone["harmonics"]]
    errors = [m - t for m, t in zip(result["levels"], truth) if t >= COUNTED]
    row = {"errors": errors}
    if result.get("f0"):
        row["pitch_cents"] = cents(result["f0"], tone["f0_mean"])
    if result.get("ratios") and "ratio" in tone["harmonics"][0]:
        row["ratio_cents"] = [cents(m, h["ratio"]) for m, h in zip(result["ratios"], tone["harmonics"])
                              if m and h["level"] >= COUNTED]
    return row


def summarise(rows):
    errs = [e for r in rows if not r["refused"] for e in r["errors"]]
    out = {"tones": len(rows), "refused": sum(1 for r in rows if r["refused"]),
           "seconds": statistics.mean(r["seconds"] for r in rows) if rows else 0.0}
    if errs:
        out["within1"] = sum(1 for e in errs if abs(e) <= 1) / len(errs)
        out["median"] = statistics.median(abs(e) for e in errs)
        out["worst"] = max(errs, key=abs)
    pitch = [abs(r["pitch_cents"]) for r in rows if "pitch_cents" in r]
    if pitch:
        out["pitch_median"] = statistics.median(pitch)
        out["pitch_worst"] = max(pitch)
    ratio = [abs(c) for r in rows for c in r.get("ratio_cents") or []]
    if ratio:
        out["ratio_median"] = statistics.median(ratio)
        out["ratio_worst"] = max(ratio)
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("partigen", nargs="?", default=os.path.join(REPO, "build", "release", "partigen"))
    parser.add_argument("--tones", default=os.path.join(HERE, "tones"))
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--only", default="partigen,atsa,hetro")
    args = parser.parse_args(argv)

    if not os.path.exists(os.path.join(args.tones, "truth.json")):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_tones.py"), args.tones], check=True)
    with open(os.path.join(args.tones, "truth.json")) as f:
        tones = json.load(f)["tones"]

    runners = {"partigen": (os.path.abspath(args.partigen), run_partigen),
               "atsa": (shutil.which("atsa"), run_atsa),
               "hetro": (shutil.which("hetro"), run_hetro)}
    names = []
    for name in args.only.split(","):
        exe = runners[name][0]
        if exe and os.access(exe, os.X_OK):
            names.append(name)
        else:
            print("left out: %s (not found; atsa and hetro come with csound-utils)" % name)

    rows = []
    scratch = tempfile.mkdtemp(prefix="levels-")
    try:
        for tone in tones:
            wav = os.path.abspath(os.path.join(args.tones, tone["file"]))
            for name in names:
                exe, run = runners[name]
                start = time.monotonic()
                try:
                    result = run(exe, wav, tone, scratch)
                except subprocess.TimeoutExpired:
                    result = {"refused": True, "why": "timed out"}
                row = {"analyser": name, "tone": tone["name"], "category": tone["category"],
                       "seconds": time.monotonic() - start, "refused": result["refused"],
                       "why": result.get("why", ""), "errors": [], "result": result}
                if not result["refused"]:
                    row.update(score(tone, result))
                rows.append(row)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    write_csv(args.results, tones, rows)
    print_table(tones, names, rows)


def write_csv(folder, tones, rows):
    os.makedirs(folder, exist_ok=True)
    truth = {t["name"]: t for t in tones}
    with open(os.path.join(folder, "tones.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["analyser", "tone", "category", "f0_true", "refused", "why", "seconds", "counted",
                    "within1", "median_abs", "worst", "pitch_cents", "ratio_worst_cents",
                    "true_levels", "levels", "extra"])
        for r in rows:
            t, e = truth[r["tone"]], r["errors"]
            res = r["result"]
            w.writerow([r["analyser"], r["tone"], r["category"], "%.4f" % t["f0_mean"], int(r["refused"]),
                        r["why"], "%.3f" % r["seconds"], len(e),
                        "%.3f" % (sum(1 for x in e if abs(x) <= 1) / len(e)) if e else "",
                        statistics.median(abs(x) for x in e) if e else "",
                        max(e, key=abs) if e else "",
                        "%.3f" % r["pitch_cents"] if "pitch_cents" in r else "",
                        "%.2f" % max(map(abs, r["ratio_cents"])) if r.get("ratio_cents") else "",
                        " ".join(str(h["level"]) for h in t["harmonics"]),
                        " ".join(map(str, res.get("levels", []))),
                        json.dumps(res["extra"]) if res.get("extra") else ""])
    print("per-tone results: %s" % os.path.join(folder, "tones.csv"))


def print_table(tones, names, rows):
    categories = []
    for t in tones:
        if t["category"] not in categories:
            categories.append(t["category"])
    print("\nScored: harmonics whose true level is >= %d. Level errors are measured minus true;" % COUNTED)
    print("pitch and ratio errors are |cents| (median, worst) against the truth's mean f0.")
    for name in names:
        pitch = name == "partigen"
        print("\n%s\n" % name)
        head = ["category", "within +-1", "median abs error", "worst error", "refused", "s per file"]
        if pitch:
            head += ["pitch cents", "ratio cents"]
        print("| " + " | ".join(head) + " |")
        print("|---" * len(head) + "|")
        for cat in categories + [None]:
            s = summarise([r for r in rows if r["analyser"] == name and (cat is None or r["category"] == cat)])
            cells = [cat or "all",
                     "%.0f%%" % (100 * s["within1"]) if "within1" in s else "-",
                     "%g" % s["median"] if "median" in s else "-",
                     "%+d" % s["worst"] if "worst" in s else "-",
                     "%d/%d" % (s["refused"], s["tones"]),
                     "%.3f" % s["seconds"]]
            if pitch:
                cells.append("%.3f, %.3f" % (s["pitch_median"], s["pitch_worst"]) if "pitch_median" in s else "-")
                cells.append("%.2f, %.2f" % (s["ratio_median"], s["ratio_worst"]) if "ratio_median" in s else "-")
            print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main(sys.argv[1:])
