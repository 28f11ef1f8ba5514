#!/usr/bin/python3
"""Renders the two recordings of whole notes in this folder and measures them.

- piano_scale.wav: C4 D4 E4 F4 G4 on the acoustic grand piano, a key every
  0.35 s, each held 0.3 s: notes in turn, each struck while the one before
  still rings.
- guitar_e3.wav: one nylon-string guitar E3, from before the pluck to well
  into its decay.

They are rendered as make_notes.py renders its notes (fluidsynth, FluidR3
GM, reverb and chorus off), mixed to mono, and kept as 16-bit PCM at 44100
Hz, peaking at half of full scale. The answers come from methods that share
nothing with the program:

- each key's onset, from the MIDI file (fluidsynth starts a voice on the
  sample its event falls on);
- Praat's pitch: each scale note's median over its frames from 50 to 250 ms
  after its key; the guitar's over its first half second;
- for the piano, whose stretched partials pull Praat's pitch sharp, the f0
  of the stretch f_n = n f0 sqrt(1 + B n^2) fitted to the spectral peaks of
  the same 200 ms (as make_notes.py fits it);
- the guitar's harmonics every 5 ms: at each time, the amplitudes of sines
  at the first 12 multiples of Praat's pitch there, fitted by least squares
  over three periods of the recording (a rectangular window), as levels on
  one scale for the whole note (127 for the strongest harmonic anywhere).

    /usr/bin/python3 tests/data/notes/make_excerpts.py

needs fluidsynth, fluid-soundfont-gm, praat and numpy, and rewrites the two
WAV files and excerpts.json beside it.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_notes import (RATE, SOUNDFONT, levels_of, praat_pitch, read_float_wav, stretch_of,  # noqa: E402
                        variable_length, write_answers, write_pcm16)

HERE = os.path.dirname(os.path.abspath(__file__))
HARMONICS = 12

# name, GM program (from 0), the keys and their onsets (seconds into the
# part), how long each is held, where the excerpt starts and how long it is
# (seconds into the part), what it exercises.
PARTS = [
    ("piano_scale", 0, [(60, 0.0), (62, 0.35), (64, 0.7), (65, 1.05), (67, 1.4)], 0.3, -0.1, 1.95,
     "acoustic grand piano C4 D4 E4 F4 G4, a key every 0.35 s, each struck over the ring of the one before"),
    ("guitar_e3", 24, [(52, 0.0)], 1.5, -0.1, 1.0, "nylon-string guitar E3, plucked, from before the pluck into its decay"),
]
PART_SPACING = 4.0  # seconds from one part to the next
FIRST_PART = 0.5


def midi_file():
    ticks = lambda seconds: int(round(seconds * 960))  # 480 ticks a quarter note at 120 bpm
    events = []
    for index, (_, program, keys, held, *_rest) in enumerate(PARTS):
        channel = index
        begin = FIRST_PART + index * PART_SPACING
        events.append((ticks(begin) - 10, 0, bytes([0xC0 | channel, program])))
        events.append((ticks(begin) - 10, 1, bytes([0xB0 | channel, 7, 127])))
        for key, onset in keys:
            events.append((ticks(begin + onset), 3, bytes([0x90 | channel, key, 90])))
            events.append((ticks(begin + onset + held), 2, bytes([0x80 | channel, key, 0])))
    events.sort()
    track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += b"\x00\xFF\x2F\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def render(folder):
    midi = os.path.join(folder, "parts.mid")
    with open(midi, "wb") as f:
        f.write(midi_file())
    rendered = os.path.join(folder, "parts.wav")
    subprocess.run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.5", "-r", str(RATE), "-T", "wav", "-O",
                    "float", "-F", rendered, SOUNDFONT, midi], check=True, stdout=subprocess.DEVNULL)
    return read_float_wav(rendered)


def key_hz(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def median_between(track, first, last):
    inside = track[(track[:, 0] >= first) & (track[:, 0] <= last), 1]
    return float(np.median(inside))


def fitted_amplitudes(x, centre, f0):
    half = int(round(1.5 * RATE / f0))
    if centre - half < 0 or centre + half >= len(x):
        return None
    n = np.arange(-half, half + 1)
    columns = []
    for h in range(1, HARMONICS + 1):
        w = 2 * math.pi * h * f0 / RATE
        columns += [np.cos(w * n), np.sin(w * n)]
    coefficients, *_ = np.linalg.lstsq(np.array(columns).T, x[centre - half:centre + half + 1], rcond=None)
    return np.hypot(coefficients[0::2], coefficients[1::2])


def guitar_frames(x, track, onset):
    times, pitches, amplitudes = [], [], []
    t = onset + 0.02
    while t < len(x) / RATE - 0.02:
        j = int(np.argmin(np.abs(track[:, 0] - t)))
        if abs(track[j, 0] - t) <= 0.01:
            a = fitted_amplitudes(x, int(round(t * RATE)), track[j, 1])
            if a is not None:
                times.append(t)
                pitches.append(track[j, 1])
                amplitudes.append(a)
        t += 0.005
    strongest = max(float(np.max(a)) for a in amplitudes)
    return [[round(t, 4), round(f, 3)] + levels_of(list(a / strongest)) for t, f, a in zip(times, pitches, amplitudes)]


def main():
    answers = {"sample_rate": RATE, "recordings": []}
    with tempfile.TemporaryDirectory() as folder:
        mixed = render(folder)
        for index, (name, program, keys, held, begin, seconds, what) in enumerate(PARTS):
            first = int(round((FIRST_PART + index * PART_SPACING + begin) * RATE))
            excerpt = mixed[first:first + int(round(seconds * RATE))]
            pcm = np.round(excerpt * (16384.0 / np.max(np.abs(excerpt))))
            path = os.path.join(HERE, name + ".wav")
            write_pcm16(path, pcm)
            lowest, highest = min(k for k, _ in keys), max(k for k, _ in keys)
            _, track = praat_pitch(folder, path, math.sqrt(key_hz(lowest) * key_hz(highest)))
            notes = []
            for key, onset in keys:
                at = onset - begin
                heard = (at + 0.05, at + 0.25) if len(keys) > 1 else (at + 0.02, at + 0.5)
                note = {"key": key, "onset": round(at, 4), "praat_median_hz": round(median_between(track, *heard), 4)}
                if program == 0:
                    # A piano's stretched partials pull Praat's pitch sharp:
                    # the f0 of the stretch fitted to the peaks of the same
                    # stretch's spectrum is its pitch.
                    heard_samples = pcm[int(round(heard[0] * RATE)):int(round(heard[1] * RATE))]
                    note["stretch_f0_hz"] = round(stretch_of(heard_samples, key_hz(key))[0], 4)
                notes.append(note)
            recording = {"file": name + ".wav", "what": what, "program": program, "held": held, "notes": notes}
            if len(keys) == 1:
                recording["harmonic_frames"] = {
                    "columns": ["time", "frequency"] + ["h%d" % h for h in range(1, HARMONICS + 1)],
                    "rows": guitar_frames(pcm / 32768.0, track, keys[0][1] - begin)}
            answers["recordings"].append(recording)
            print(name, [(n["key"], n["onset"], n["praat_median_hz"]) for n in notes])
    write_answers(os.path.join(HERE, "excerpts.json"), answers)


if __name__ == "__main__":
    main()
