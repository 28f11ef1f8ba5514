#!/usr/bin/env python3
"""Runs partigen --auto on the made tones of make_tones.py and counts what it gets wrong.

    python3 bench/pitch/run.py [PARTIGEN] [--tones DIR] [--results DIR]

A gross error is an answer (status 0) more than 50 cents from the tone's mean
pitch; every tone here has a harmonic series, so every refusal counts too. The
120 tones of the five main motions make the headline; the others (a ±10 cent
vibrato, noise 20 dB below the tone) are counted apart. Per-tone results go to
RESULTS/results.csv. Standard library only; make_tones.py (numpy) is run when
the tones are missing.
"""

import argparse
import csv
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def run(binary, path, workdir):
    done = subprocess.run([binary, "--auto", "--json", path], cwd=workdir, capture_output=True, text=True,
                          timeout=120)
    try:
        report = json.loads(done.stdout)
    except ValueError:
        return None, None, "no JSON, status %d" % done.returncode
    period = report.get("period")
    if report.get("status") != 0 or not period:
        return None, None, "; ".join(report.get("messages") or []) or "status %s" % report.get("status")
    return float(period["frequency"]), period.get("confidence"), ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "release", "partigen"))
    parser.add_argument("--tones", default=os.path.join(HERE, "tones"))
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    args = parser.parse_args()
    truth_path = os.path.join(args.tones, "truth.json")
    if not os.path.exists(truth_path):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_tones.py"), args.tones], check=True)
    with open(truth_path) as t:
        truth = json.load(t)
    os.makedirs(args.results, exist_ok=True)
    rows = []
    with tempfile.TemporaryDirectory() as workdir:
        for tone in truth:
            hz, confidence, message = run(os.path.abspath(args.binary), os.path.join(args.tones, tone["file"]),
                                          workdir)
            c = 1200.0 * math.log2(hz / tone["f0_mean"]) if hz else None
            verdict = "refused" if hz is None else ("gross" if abs(c) > 50 else "right")
            rows.append(dict(tone, hz=hz, cents=c, confidence=confidence, verdict=verdict, message=message))
    with open(os.path.join(args.results, "results.csv"), "w", newline="") as out:
        fields = ["file", "shape", "motion", "f0", "f0_mean", "hz", "cents", "confidence", "verdict", "message"]
        writer = csv.DictWriter(out, fieldnames=fields, extrasaction="ignore")
        writer.writeheader()
        writer.writerows(rows)

    def count(subset):
        return (len(subset), sum(r["verdict"] == "gross" for r in subset), sum(r["verdict"] == "refused" for r in subset))

    lines = ["made tones: gross errors (status 0, > 50 cents) and refusals"]
    for label, key in (("motion", "motion"), ("shape", "shape")):
        values = []
        for r in rows:
            if r[key] not in values:
                values.append(r[key])
        lines.append("%-10s %5s %6s %8s" % (label, "tones", "gross", "refused"))
        for v in values:
            n, g, f = count([r for r in rows if r[key] == v])
            lines.append("%-10s %5d %6d %8d" % (v, n, g, f))
    n, g, f = count([r for r in rows if r["main"]])
    lines.append("main motions: %d tones, %d gross, %d refused" % (n, g, f))
    n, g, f = count([r for r in rows if not r["main"]])
    lines.append("others: %d tones, %d gross, %d refused" % (n, g, f))
    right = sorted(abs(r["cents"]) for r in rows if r["verdict"] == "right")
    if right:
        lines.append("right answers: median |cents| %.2f, worst %.2f" % (right[len(right) // 2], right[-1]))
    for r in rows:
        if r["verdict"] != "right":
            what = "%.1f Hz (%+.0f cents)" % (r["hz"], r["cents"]) if r["hz"] else r["message"].strip()[:110]
            lines.append("  %-28s %s" % (r["file"], what))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.results, "summary.txt"), "w") as s:
        s.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
