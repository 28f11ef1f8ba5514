#!/usr/bin/env python3
"""Notes found in rendered melodies: partigen --notes against aubionotes.

Runs both on every melody of bench/notes/make_melodies.py side by side and
scores them against the notes the MIDI file played: a note of 100 ms or
more is found when a note starts within 50 ms of its onset at its pitch
(within 50 cents; an octave off counts as an octave error); a note found
with no onset within 50 ms of it is invented. Onsets are compared after
the render's own offset (where the first note's sound begins, less its MIDI
onset) is taken out. Each note partigen finds at its pitch is also held to
Praat's: the median of Praat's pitch (bench/envelopes/pitch_track.praat)
over the middle half of the note as partigen bounds it. Prints a table per
group (tuning, held_out, fresh) and the total time each program took.

    python3 bench/notes/run.py PARTIGEN MELODY_DIR
"""

import json
import math
import os
import statistics
import subprocess
import sys
import time
import wave
import array


def sound_start(path):
    with wave.open(path, "rb") as w:
        data = array.array("h", w.readframes(w.getnframes()))
        rate = w.getframerate()
    peak = max(1, max(abs(v) for v in data))
    for i, v in enumerate(data):
        if abs(v) > peak * 1e-3:
            return i / rate
    return 0.0


def partigen_notes(binary, path):
    out = subprocess.run([binary, "--notes", "--json", "--out=/tmp/partigen-notes-bench/{note}.wav", path],
                         capture_output=True, text=True)
    report = json.loads(out.stdout)
    notes = []
    for n in report.get("notes", []):
        hz = n["period"]["frequency"] if n.get("period") else None
        notes.append((n["start"], hz, n["end"]))
    return notes


PITCH_TRACK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "envelopes", "pitch_track.praat")


def praat_track(path, floor, ceiling):
    out = subprocess.run(["praat", "--run", PITCH_TRACK, path, repr(floor), repr(ceiling)],
                         capture_output=True, text=True)
    frames = []
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2:
            frames.append((float(fields[0]), float(fields[1])))
    return frames


def praat_cents(track, start, end, hz):
    """Cents from Praat's median pitch over the middle half of start..end to hz."""
    quarter = 0.25 * (end - start)
    voiced = sorted(f for t, f in track if start + quarter <= t <= end - quarter and f > 0)
    if not voiced:
        return None
    return 1200 * math.log2(hz / statistics.median(voiced))


def aubio_notes(path):
    out = subprocess.run(["aubionotes", "-i", path], capture_output=True, text=True)
    notes = []
    for line in out.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            notes.append((float(parts[1]), 440.0 * 2 ** ((float(parts[0]) - 69) / 12)))
    return notes


def score(truth, found, shift):
    result = {"truth": 0, "found": 0, "octave": 0, "wrong_pitch": 0, "invented": 0, "onset_errors": [],
              "at_pitch": []}
    onsets = [n["onset"] + shift for n in truth]
    used = set()
    for n in truth:
        if n["end"] - n["onset"] < 0.1:
            continue
        result["truth"] += 1
        onset = n["onset"] + shift
        hz = 440.0 * 2 ** ((n["midi"] - 69) / 12)
        best = None
        for j, (start, *_rest) in enumerate(found):
            if j in used or abs(start - onset) > 0.05:
                continue
            if best is None or abs(start - onset) < abs(found[best][0] - onset):
                best = j
        if best is None:
            continue
        used.add(best)
        start, f = found[best][0], found[best][1]
        result["onset_errors"].append(abs(start - onset))
        cents = 1200 * math.log2(f / hz) if f else None
        if cents is not None and abs(cents) <= 50:
            result["found"] += 1
            result["at_pitch"].append(best)
        elif cents is not None and abs(abs(cents) - 1200) <= 50 * 2:
            result["octave"] += 1
        else:
            result["wrong_pitch"] += 1
    for start, *_rest in found:
        if all(abs(start - o) > 0.05 for o in onsets):
            result["invented"] += 1
    return result


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs("/tmp/partigen-notes-bench", exist_ok=True)
    manifest = json.load(open(os.path.join(folder, "manifest.json")))
    totals = {}
    seconds = {"partigen": 0.0, "aubionotes": 0.0}
    by_instrument = {}
    for entry in manifest:
        path = os.path.join(folder, entry["file"])
        shift = sound_start(path) - entry["notes"][0]["onset"]
        for name, run in (("partigen", lambda p: partigen_notes(binary, p)), ("aubionotes", aubio_notes)):
            began = time.perf_counter()
            found = run(path)
            seconds[name] += time.perf_counter() - began
            r = score(entry["notes"], found, shift)
            key = (entry["group"], name)
            t = totals.setdefault(key, {"truth": 0, "found": 0, "octave": 0, "wrong_pitch": 0, "invented": 0,
                                        "onset_errors": [], "files": 0, "missed_files": [], "praat_cents": []})
            if name == "partigen" and r["at_pitch"]:
                keys = [n["midi"] for n in entry["notes"]]
                track = praat_track(path, 440.0 * 2 ** ((min(keys) - 69 - 12) / 12),
                                    440.0 * 2 ** ((max(keys) - 69 + 12) / 12))
                for j in r["at_pitch"]:
                    start, hz, end = found[j]
                    cents = praat_cents(track, start, end, hz)
                    if cents is not None:
                        t["praat_cents"].append(cents)
                        by_instrument.setdefault(entry["instrument"], []).append(abs(cents))
            for k in ("truth", "found", "octave", "wrong_pitch", "invented"):
                t[k] += r[k]
            t["onset_errors"] += r["onset_errors"]
            t["files"] += 1
            if name == "partigen" and (r["found"] < r["truth"] or r["invented"]):
                t["missed_files"].append("%s %d/%d +%d" % (entry["file"], r["found"], r["truth"], r["invented"]))
    print("%-9s %-11s %6s %6s %7s %6s %9s %8s %8s" % ("group", "program", "notes", "found", "octave", "other",
                                                     "invented", "onset<10", "median"))
    for (group, name), t in sorted(totals.items()):
        errors = t["onset_errors"]
        within = sum(e <= 0.01 for e in errors) / len(errors) if errors else 0.0
        print("%-9s %-11s %6d %6d %7d %6d %9d %7.0f%% %6.1fms" % (
            group, name, t["truth"], t["found"], t["octave"], t["wrong_pitch"], t["invented"], 100 * within,
            1000 * statistics.median(errors) if errors else 0.0))
    for (group, name), t in sorted(totals.items()):
        if t["praat_cents"]:
            c = [abs(x) for x in t["praat_cents"]]
            print("%-9s %-11s pitch of the notes found, against Praat's: within 1 cent %d of %d, within 5 cents %d, "
                  "median %.2f cents" % (group, name, sum(x <= 1 for x in c), len(c), sum(x <= 5 for x in c),
                                         statistics.median(c)))
    # Praat reads a struck string's stretched partials sharp, and the middle
    # of a note with vibrato elsewhere than its steady stretch.
    print("median cents from Praat, by instrument: " + ", ".join(
        "%s %.2f" % (k, statistics.median(v)) for k, v in sorted(by_instrument.items())))
    for (group, name), t in sorted(totals.items()):
        for line in t["missed_files"]:
            print("  partigen %s: %s" % (group, line))
    print("time: partigen %.2f s, aubionotes %.2f s (%d files each)" % (
        seconds["partigen"], seconds["aubionotes"], len(manifest)))


if __name__ == "__main__":
    main()
