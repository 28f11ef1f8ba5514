#!/usr/bin/env python3
"""Renders melodies with known onsets through fluidsynth, for bench/notes/run.py.

Each melody is one General MIDI program playing one pattern: a legato scale,
detached notes, a repeated note, short notes, notes over the tail of the one
before, and ten notes in ten seconds. manifest.json lists every file with
its notes (onset and end in seconds, MIDI note). The programs are split in
two: `tuning` (what the note finder's thresholds were chosen on) and
`held_out` (never looked at while choosing them). With --fresh, a third
set of programs, `fresh`, is rendered instead, for checking a change whose
tuning has looked at the held-out set.

    python3 bench/notes/make_melodies.py [--fresh] OUT_DIR
"""

import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "real"))
from make_corpus import SOUNDFONT, Track  # noqa: E402

TUNING = {"flute": 73, "piano": 0, "trumpet": 56, "violin": 40}
HELD_OUT = {"clarinet": 71, "voice": 52, "guitar": 24, "harpsichord": 6, "vibraphone": 11, "organ": 19}
FRESH = {"cello": 42, "oboe": 68, "alto_sax": 65, "accordion": 21, "marimba": 12, "electric_piano": 4,
         "steel_guitar": 25, "french_horn": 60}
LEAD = 0.5  # silence before the first note


def patterns(rng):
    c = 60
    scale = [c, c + 2, c + 4, c + 5, c + 7]
    yield "scale", [(LEAD + 0.5 * i, 0.5, n) for i, n in enumerate(scale)]
    yield "detached", [(LEAD + 0.5 * i, 0.4, n) for i, n in enumerate(reversed(scale))]
    yield "repeated", [(LEAD + 0.4 * i, 0.35, c + 7) for i in range(4)]
    yield "short", [(LEAD + 0.3 * i, d, n) for i, (d, n) in enumerate([(0.1, c + 4), (0.15, c), (0.2, c + 9), (0.1, c + 2)])]
    # Each note starts while the one before still sounds.
    yield "overlapping", [(LEAD + 0.4 * i, 0.6, n) for i, n in enumerate([c, c + 4, c + 7, c + 12, c + 7])]
    notes = []
    for i in range(10):
        notes.append((LEAD + i * 0.95, 0.8, rng.choice(range(c - 5, c + 13))))
    yield "ten", notes


def render(folder, name, program, notes):
    track = Track()
    track.add(0.0, [0xC0, program])
    for onset, length, note in notes:
        track.add(onset, [0x90, note, 100])
        track.add(onset + length, [0x80, note, 0], order=0)
    end = max(o + d for o, d, _ in notes) + 1.0
    track.add(end, [0xB0, 123, 0])
    midi = os.path.join(folder, name + ".mid")
    stereo = os.path.join(folder, name + ".stereo.wav")
    wav = os.path.join(folder, name + ".wav")
    track.write(midi)
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", "44100",
                    "-O", "s16", "-T", "wav", "-F", stereo, SOUNDFONT, midi], check=True)
    subprocess.run(["sox", "-D", stereo, "-b", "16", wav, "remix", "1v0.5,2v0.5", "trim", "0", "%.3f" % end],
                   check=True)
    os.remove(stereo)
    os.remove(midi)


def main():
    args = sys.argv[1:]
    fresh = "--fresh" in args
    args = [a for a in args if a != "--fresh"]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(2801 if not fresh else 4409)
    manifest = []
    groups = (("fresh", FRESH),) if fresh else (("tuning", TUNING), ("held_out", HELD_OUT))
    for group, programs in groups:
        for instrument, program in programs.items():
            for pattern, notes in patterns(rng):
                name = "%s_%s" % (instrument, pattern)
                render(out, name, program, notes)
                manifest.append({"file": name + ".wav", "group": group, "instrument": instrument,
                                 "pattern": pattern,
                                 "notes": [{"onset": o, "end": o + d, "midi": n} for o, d, n in notes]})
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
