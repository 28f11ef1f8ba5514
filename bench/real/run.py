#!/usr/bin/env python3
"""Runs partigen --auto and Praat's pitch side by side on the corpus and prints a table.

    python3 bench/real/run.py [PARTIGEN] [--corpus DIR] [--results DIR] [--kinds synth,gm,...]

PARTIGEN defaults to build/release/partigen. Every file is analysed once by each
program, one after the other (no two runs at once, so that the times compare);
the per-file results go to RESULTS/results.csv, the table to RESULTS/summary.txt.
"""

import argparse
import csv
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PRAAT_SCRIPT = os.path.join(HERE, "median_pitch.praat")
TIMEOUT = 120
KINDS = ["synth", "gm", "gm-moving", "freepats", "voice"]


def praat_range(kind, rate, seconds):
    """Praat's pitch floor and ceiling: wide enough for what each kind holds, below Nyquist.

    Praat refuses a file shorter than three periods of the floor, so a short
    sample gets a higher floor rather than no answer."""
    if kind == "synth":
        floor, ceiling = 15.0, rate / 4.0
    elif kind == "voice":
        floor, ceiling = 50.0, 800.0
    elif kind == "freepats":
        floor, ceiling = 25.0, min(5000.0, 0.45 * rate)
    else:
        floor, ceiling = 25.0, 2500.0
    return max(floor, math.ceil(3.05 / seconds)) if seconds > 0 else floor, ceiling


def duration(path):
    try:
        with wave.open(path, "rb") as w:
            return w.getnframes() / float(w.getframerate())
    except (wave.Error, EOFError, OSError):
        return 0.0


def run_partigen(binary, path, workdir):
    start = time.perf_counter()
    try:
        done = subprocess.run([binary, "--auto", "--json", path], cwd=workdir,
                              capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timeout", time.perf_counter() - start
    seconds = time.perf_counter() - start
    try:
        report = json.loads(done.stdout)
    except ValueError:
        return None, "no JSON, status %d" % done.returncode, seconds
    period = report.get("period")
    if report.get("status") != 0 or not period:
        message = "; ".join(report.get("messages") or []) or "status %s" % report.get("status")
        return None, message, seconds
    return float(period["frequency"]), "", seconds


def run_praat(path, floor, ceiling):
    start = time.perf_counter()
    try:
        done = subprocess.run(["praat", "--run", PRAAT_SCRIPT, path, repr(floor), repr(ceiling)],
                              capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timeout", time.perf_counter() - start
    seconds = time.perf_counter() - start
    text = done.stdout.strip()
    if done.returncode != 0:
        return None, (done.stderr.strip().splitlines() or ["status %d" % done.returncode])[0], seconds
    try:
        hz = float(text)
    except ValueError:
        return None, text or "no output", seconds
    if not math.isfinite(hz) or hz <= 0:
        return None, text, seconds
    return hz, "", seconds


def cents(a, b):
    return 1200.0 * math.log2(a / b)


def relation(c):
    """agree (within 50 cents), octave (within 100 cents of a whole number of octaves), or other."""
    if abs(c) <= 50:
        return "agree"
    octaves = round(c / 1200.0)
    if octaves != 0 and abs(c - 1200.0 * octaves) <= 100:
        return "octave"
    return "other"


def percentile(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(math.ceil(q * len(ordered))) - 1)]


def fmt(value, digits=1):
    return "-" if value is None or (isinstance(value, float) and math.isnan(value)) else "%.*f" % (digits, value)


def summarise(rows):
    lines = []
    by_kind = {}
    for row in rows:
        by_kind.setdefault(row["kind"], []).append(row)

    synth = by_kind.get("synth", [])
    if synth:
        lines.append("SoX synth tones: gross errors (refused, or more than 50 cents from the synth's pitch)")
        lines.append("%-12s %5s | %-27s | %-27s" % ("waveform", "files", "partigen gross (refused)", "Praat gross (undefined)"))
        groups = {}
        for row in synth:
            groups.setdefault(row["detail"].split()[0], []).append(row)
        for name in sorted(groups) + ["all"]:
            members = synth if name == "all" else groups[name]
            def gross(tool):
                refused = sum(1 for r in members if r[tool + "_hz"] == "")
                wrong = sum(1 for r in members if r[tool + "_hz"] != "" and abs(float(r[tool + "_vs_nominal"])) > 50)
                return "%3d (%d)" % (refused + wrong, refused)
            lines.append("%-12s %5d | %-27s | %-27s" % (name, len(members), gross("partigen"), gross("praat")))
        rates = sorted({int(r["rate"]) for r in synth})
        lines.append("by rate, partigen gross / Praat gross: " + ", ".join(
            "%d Hz %d/%d" % (rate,
                             sum(1 for r in synth if int(r["rate"]) == rate and
                                 (r["partigen_hz"] == "" or abs(float(r["partigen_vs_nominal"])) > 50)),
                             sum(1 for r in synth if int(r["rate"]) == rate and
                                 (r["praat_hz"] == "" or abs(float(r["praat_vs_nominal"])) > 50)))
            for rate in rates))
        lines.append("")

    others = [k for k in KINDS if k != "synth" and k in by_kind]
    if others:
        lines.append("Instruments and voices, partigen against Praat")
        lines.append("%-10s %5s %9s %9s %6s %7s %6s %9s %9s %10s %14s" % (
            "kind", "files", "p.refused", "Praat und", "both", "octave", "other", "med |c|", "p95 |c|",
            "p95 agree", "p. off nominal"))
        for kind in others:
            members = by_kind[kind]
            both = [r for r in members if r["partigen_hz"] != "" and r["praat_hz"] != ""]
            diffs = [abs(float(r["cents_partigen_praat"])) for r in both]
            agreeing = [abs(float(r["cents_partigen_praat"])) for r in both if r["relation"] == "agree"]
            nominal = [r for r in members if r["partigen_vs_nominal"] != ""]
            off = sum(1 for r in nominal if abs(float(r["partigen_vs_nominal"])) > 50)
            lines.append("%-10s %5d %9d %9d %6d %7d %6d %9s %9s %10s %14s" % (
                kind, len(members),
                sum(1 for r in members if r["partigen_hz"] == ""),
                sum(1 for r in members if r["praat_hz"] == ""),
                len(both),
                sum(1 for r in both if r["relation"] == "octave"),
                sum(1 for r in both if r["relation"] == "other"),
                fmt(statistics.median(diffs) if diffs else None, 2), fmt(percentile(diffs, 0.95), 1),
                fmt(percentile(agreeing, 0.95), 2),
                ("%d/%d" % (off, len(nominal))) if kind != "voice" else "-"))
        lines.append("(octave: within 100 cents of a whole number of octaves apart; other: more than 50 cents"
                     " apart otherwise; |c|: cents between the two where both answer; p95 agree: the same over those"
                     " within 50 cents; p. off nominal: partigen"
                     " more than 50 cents from the note played or the sample's root pitch)")
        lines.append("")

    lines.append("Seconds per file (whole process: partigen, and Praat including its start)")
    lines.append("%-10s %5s | %-26s | %-26s" % ("", "", "partigen", "Praat"))
    lines.append("%-10s %5s | %8s %8s %8s | %8s %8s %8s" % ("kind", "files", "median", "p95", "total",
                                                          "median", "p95", "total"))
    for kind in [k for k in KINDS if k in by_kind] + ["all"]:
        members = rows if kind == "all" else by_kind[kind]
        p = [float(r["partigen_s"]) for r in members]
        q = [float(r["praat_s"]) for r in members]
        lines.append("%-10s %5d | %8.3f %8.3f %8.1f | %8.3f %8.3f %8.1f" % (
            kind, len(members), statistics.median(p), percentile(p, 0.95), sum(p),
            statistics.median(q), percentile(q, 0.95), sum(q)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("partigen", nargs="?", default=os.path.join(ROOT, "build", "release", "partigen"))
    parser.add_argument("--corpus", default=os.path.join(HERE, "corpus"))
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--kinds", default=",".join(KINDS), help="comma-separated subset of " + ",".join(KINDS))
    parser.add_argument("--summary-only", action="store_true", help="print the table of an earlier results.csv")
    parser.add_argument("--praat-from", metavar="CSV",
                        help="take Praat's answers from the results.csv of an earlier run on the same corpus "
                             "instead of running Praat again (its times are then those of that run)")
    args = parser.parse_args()

    os.makedirs(args.results, exist_ok=True)
    results_csv = os.path.join(args.results, "results.csv")
    if args.summary_only:
        with open(results_csv, newline="") as f:
            print(summarise(list(csv.DictReader(f))))
        return

    binary = os.path.abspath(args.partigen)
    if not os.access(binary, os.X_OK):
        sys.exit("no partigen at %s: build it (cmake --preset release && cmake --build --preset release)"
                 " or name it" % binary)
    manifest = os.path.join(args.corpus, "manifest.csv")
    if not os.path.exists(manifest):
        sys.exit("no corpus at %s: run bench/real/make_corpus.py first" % args.corpus)
    wanted = set(args.kinds.split(","))
    with open(manifest, newline="") as f:
        entries = [row for row in csv.DictReader(f) if row["kind"] in wanted]

    earlier = {}
    if args.praat_from:
        with open(args.praat_from, newline="") as f:
            earlier = {row["file"]: row for row in csv.DictReader(f)}

    rows = []
    with tempfile.TemporaryDirectory(prefix="partigen-real-") as workdir:
        for count, entry in enumerate(entries, 1):
            path = os.path.join(args.corpus, entry["file"])
            rate = int(entry["rate"])
            p_hz, p_why, p_s = run_partigen(binary, path, workdir)
            floor, ceiling = praat_range(entry["kind"], rate, duration(path))
            if entry["file"] in earlier:
                kept = earlier[entry["file"]]
                q_hz = float(kept["praat_hz"]) if kept["praat_hz"] else None
                q_why, q_s = kept["praat_note"], float(kept["praat_s"])
            else:
                q_hz, q_why, q_s = run_praat(path, floor, ceiling)
            nominal = float(entry["hz"]) if entry["hz"] else None
            row = dict(entry)
            row.update({
                "partigen_hz": "%.6f" % p_hz if p_hz else "", "partigen_note": p_why,
                "partigen_s": "%.4f" % p_s,
                "praat_hz": "%.6f" % q_hz if q_hz else "", "praat_note": q_why, "praat_s": "%.4f" % q_s,
                "praat_range": "%g-%g" % (floor, ceiling),
                "partigen_vs_nominal": "%.2f" % cents(p_hz, nominal) if p_hz and nominal else "",
                "praat_vs_nominal": "%.2f" % cents(q_hz, nominal) if q_hz and nominal else "",
                "cents_partigen_praat": "%.2f" % cents(p_hz, q_hz) if p_hz and q_hz else "",
                "relation": relation(cents(p_hz, q_hz)) if p_hz and q_hz else "",
            })
            rows.append(row)
            if count % 50 == 0:
                print("%d/%d" % (count, len(entries)), file=sys.stderr, flush=True)

    with open(results_csv, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        writer.writeheader()
        writer.writerows(rows)
    version = subprocess.run([binary, "--version"], capture_output=True, text=True).stdout.strip()
    head = "%s on %s, %s, %d cores; %s" % (time.strftime("%Y-%m-%d"), platform.node() or "this machine",
                                           platform.processor() or platform.machine(), os.cpu_count(), version)
    table = head + "\n\n" + summarise(rows)
    with open(os.path.join(args.results, "summary.txt"), "w") as f:
        f.write(table + "\n")
    print(table)


if __name__ == "__main__":
    main()
