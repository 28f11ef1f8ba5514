#!/usr/bin/python3
"""Renders the instrument notes of this folder and measures what they hold.

Each note is played by fluidsynth from the FluidR3 GM soundfont (reverb and
chorus off) from a MIDI file written here, mixed to mono, and a short
excerpt of its sustained part is kept as 16-bit PCM at 44100 Hz. The
answers that the command-line test holds --auto to come from methods that
share nothing with the program: Praat's pitch, and a least-squares fit of
the harmonics, chunk by chunk, at the pitch Praat finds there (the piano's
partials each at its own frequency, from a stretch fitted to its spectral
peaks).

    /usr/bin/python3 tests/data/notes/make_notes.py

needs fluidsynth, fluid-soundfont-gm and praat (Debian packages) and numpy.
It rewrites the WAV files and answers.json beside it.
"""

import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
SPACING = 4.0  # seconds from one note's start to the next: the release dies away in between
HELD = 2.0  # seconds each key is held

# name, General MIDI program (from 0), key, velocity, modulation wheel,
# where the excerpt starts after the key goes down, its length (seconds),
# what it exercises.
NOTES = [
    ("violin_vibrato_a4", 40, 69, 100, 100, 0.9, 0.75, "violin A4 with the soundfont's vibrato (modulation wheel 100)"),
    ("clarinet_g3", 71, 55, 100, 0, 0.6, 0.6, "clarinet G3, held"),
    ("organ_c4", 19, 60, 100, 0, 0.6, 0.6, "church organ C4, held"),
    ("piano_c3", 0, 48, 90, 0, 0.15, 0.6, "acoustic grand piano C3, stretched partials, decaying"),
    ("tuba_c2", 58, 36, 100, 0, 0.6, 0.75, "tuba C2, a low note"),
]


def key_hz(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


# --- the MIDI file -----------------------------------------------------------

def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_file():
    """One track: each note on a channel of its own, one after the other."""
    division = 480  # ticks per quarter note; at 120 bpm a tick is 1/960 s
    ticks = lambda seconds: int(round(seconds * 960))
    events = []  # (tick, order, bytes)
    for index, (_, program, key, velocity, wheel, *_rest) in enumerate(NOTES):
        channel = index if index < 9 else index + 1  # channel 10 is the drums
        start = ticks(0.5 + index * SPACING)
        events.append((start - 10, 0, bytes([0xC0 | channel, program])))
        events.append((start - 10, 1, bytes([0xB0 | channel, 1, wheel])))
        events.append((start - 10, 2, bytes([0xB0 | channel, 7, 127])))
        events.append((start, 3, bytes([0x90 | channel, key, velocity])))
        events.append((start + ticks(HELD), 4, bytes([0x80 | channel, key, 0])))
    events.sort()
    track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")  # 500000 us per quarter note
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += b"\x00\xFF\x2F\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) +
            b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


def render(folder):
    midi = os.path.join(folder, "notes.mid")
    with open(midi, "wb") as f:
        f.write(midi_file())
    rendered = os.path.join(folder, "notes.wav")
    command = ["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.5", "-r", str(RATE),
               "-T", "wav", "-O", "float", "-F", rendered, SOUNDFONT, midi]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return read_float_wav(rendered)


def read_float_wav(path):
    """The channels' mean of a 32-bit float WAV file, as fluidsynth writes it."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(path + ": not a WAV file")
    at, channels, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag not in (3, 0xFFFE) or bits != 32 or rate != RATE:
                sys.exit(path + ": expected 32-bit float at %d Hz" % RATE)
        elif kind == b"data":
            samples = np.frombuffer(body[:len(body) // 4 * 4], dtype="<f4").astype(np.float64)
        at += 8 + size + (size & 1)
    if channels is None or samples is None:
        sys.exit(path + ": no format or no samples")
    return samples[:len(samples) // channels * channels].reshape(-1, channels).mean(axis=1)


def write_pcm16(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.astype("<i2").tobytes())


# --- Praat's pitch ------------------------------------------------------------

PRAAT_SCRIPT = """form Pitch
  sentence file
  real floor
  real ceiling
endform
Read from file: file$
To Pitch: 0, floor, ceiling
median = Get quantile: 0, 0, 0.5, "Hertz"
writeInfoLine: "median ", fixed$(median, 6)
frames = Get number of frames
for i to frames
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  appendInfoLine: fixed$(t, 6), " ", fixed$(f, 6)
endfor
"""


def praat_pitch(folder, path, nominal):
    script = os.path.join(folder, "pitch.praat")
    with open(script, "w") as f:
        f.write(PRAAT_SCRIPT)
    out = subprocess.run(["praat", "--run", script, path, "%g" % (nominal / 2), "%g" % (nominal * 2)],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    median = float(out[0].split()[1])
    track = []
    for line in out[1:]:
        fields = line.split()
        if len(fields) == 2 and fields[1] != "--undefined--":
            track.append((float(fields[0]), float(fields[1])))
    return median, np.array(track)


def cents(a, b):
    return 1200.0 * math.log2(a / b)


# --- the harmonic fit ---------------------------------------------------------

def fit(chunk, t, frequencies):
    """Least-squares amplitudes of cosines and sines at these frequencies and a
    constant; returns the amplitudes and the power the fit explains."""
    phase = 2.0 * np.pi * np.outer(t, frequencies)
    basis = np.hstack([np.cos(phase), np.sin(phase), np.ones((len(t), 1))])
    # The columns are close to orthogonal over four periods: the normal
    # equations are well conditioned, and far quicker than an SVD.
    coefficients = np.linalg.solve(basis.T @ basis, basis.T @ chunk)
    n = len(frequencies)
    amplitudes = np.hypot(coefficients[:n], coefficients[n:2 * n])
    explained = float(np.sum((basis @ coefficients) ** 2))
    return amplitudes, explained


def refined(chunk, t, f, count):
    """The fundamental near f (within 15 cents) whose lowest 30 harmonics
    explain the most of the chunk, by golden-section search (to 0.01 cent)."""
    count = min(count, 30)
    lo, hi = f * 2 ** (-15 / 1200), f * 2 ** (15 / 1200)
    golden = (math.sqrt(5) - 1) / 2
    score = lambda g: fit(chunk, t, g * np.arange(1, count + 1))[1]
    a, b = hi - golden * (hi - lo), lo + golden * (hi - lo)
    fa, fb = score(a), score(b)
    for _ in range(16):
        if fa > fb:
            hi, b, fb = b, a, fa
            a = hi - golden * (hi - lo)
            fa = score(a)
        else:
            lo, a, fa = a, b, fb
            b = lo + golden * (hi - lo)
            fb = score(b)
    return (lo + hi) / 2


def stretch_of(samples, f0):
    """f0 and B of f_n = n f0 sqrt(1 + B n^2), fitted to the spectral peaks."""
    size = 1 << 20
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples)), size))
    bin_hz = RATE / size
    strongest = spectrum.max()
    f_base, b = f0, 0.0
    peaks = []
    for n in range(1, int(0.45 * RATE / f0)):
        expected = n * f_base * math.sqrt(1 + b * n * n)
        if expected > 0.45 * RATE:
            break
        lo, hi = int((expected - 0.3 * f0) / bin_hz), int((expected + 0.3 * f0) / bin_hz)
        k = lo + int(np.argmax(spectrum[lo:hi]))
        if spectrum[k] < strongest * 10 ** (-60 / 20) or k in (lo, hi - 1):
            continue
        # The peak between bins, from the parabola through the log magnitudes.
        y0, y1, y2 = np.log(spectrum[k - 1:k + 2])
        offset = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)
        peaks.append((n, (k + offset) * bin_hz))
        if len(peaks) >= 3:
            ns = np.array([p[0] for p in peaks], dtype=float)
            fs = np.array([p[1] for p in peaks])
            # (f_n / n)^2 = f0^2 + f0^2 B n^2: a straight line in n^2.
            slope, intercept = np.polyfit(ns ** 2, (fs / ns) ** 2, 1)
            f_base, b = math.sqrt(intercept), max(slope / intercept, 0.0)
    return f_base, b, len(peaks)


def spectrum_levels(samples, f0, ratios):
    """Each partial's peak in the Hann-windowed spectrum of the whole excerpt,
    sought within 0.3 of f0 of where it lies: a second reference for notes
    whose pitch holds, which reads no noise between the partials."""
    size = 1 << 20
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples)), size))
    bin_hz = RATE / size
    amplitudes = []
    for ratio in ratios:
        lo, hi = int((ratio * f0 - 0.3 * f0) / bin_hz), int((ratio * f0 + 0.3 * f0) / bin_hz)
        amplitudes.append(float(spectrum[lo:hi].max()))
    return levels_of(amplitudes)


def levels_of(amplitudes):
    strongest = max(amplitudes)
    return [max(0, math.ceil(8 * math.log2(a / strongest)) + 127) if a > 0 else 0 for a in amplitudes]


def harmonic_fit(samples, track, median, stretched):
    count = int(0.45 * RATE / median)
    times = np.arange(len(samples)) / RATE
    period = RATE / median
    length, hop = int(round(4 * period)), int(round(2 * period))
    if stretched:
        f0, b, peaks = stretch_of(samples, median)
        count = 1
        while (count + 1) * f0 * math.sqrt(1 + b * (count + 1) ** 2) < 0.45 * RATE:
            count += 1
        ns = np.arange(1, count + 1)
        ratios = np.sqrt(1 + b * ns ** 2) * ns
    power = np.zeros(count)
    chunks, frequencies = 0, []
    for start in range(0, len(samples) - length + 1, hop):
        chunk = samples[start:start + length]
        t = times[start:start + length]
        if stretched:
            partials = f0 * ratios
        else:
            middle = t[length // 2]
            f = float(np.interp(middle, track[:, 0], track[:, 1]))
            f = refined(chunk, t - middle, f, count)
            frequencies.append(f)
            partials = f * np.arange(1, count + 1)
        amplitudes, _ = fit(chunk, t - t[length // 2], partials)
        power += amplitudes ** 2
        chunks += 1
    amplitudes = np.sqrt(power / chunks)
    result = {"chunks": chunks, "levels": levels_of(amplitudes)}
    ns = np.arange(1, count + 1)
    result["spectrum_levels"] = spectrum_levels(samples, f0, ratios) if stretched else spectrum_levels(samples, median, ns)
    if stretched:
        result["stretch"] = {"f0": round(f0, 4), "B": float("%.4g" % b), "peaks": peaks}
    else:
        spread = [cents(f, median) for f in frequencies]
        result["refined_cents"] = [round(min(spread), 2), round(max(spread), 2)]
    return result


# --- the notes ----------------------------------------------------------------

def main():
    with tempfile.TemporaryDirectory() as folder:
        mixed = render(folder)
        excerpts = []
        for index, (name, _, key, _, _, begin, seconds, what) in enumerate(NOTES):
            start = int(round((0.5 + index * SPACING + begin) * RATE))
            excerpt = mixed[start:start + int(round(seconds * RATE))]
            excerpts.append(excerpt)
        answers = {"sample_rate": RATE, "notes": []}
        # One gain for every note would leave the quiet ones with few bits:
        # each is scaled to peak at half of full scale.
        for (name, program, key, velocity, wheel, begin, seconds, what), excerpt in zip(NOTES, excerpts):
            pcm = np.round(excerpt * (16384.0 / np.max(np.abs(excerpt))))
            path = os.path.join(HERE, name + ".wav")
            write_pcm16(path, pcm)
            median, track = praat_pitch(folder, path, key_hz(key))
            frame_cents = [cents(f, median) for f in track[:, 1]]
            stretched = name.startswith("piano")
            fitted = harmonic_fit(pcm, track, median, stretched)
            note = {
                "file": name + ".wav",
                "what": what,
                "midi": {"program": program, "key": key, "velocity": velocity, "modulation": wheel,
                         "excerpt_start": begin, "seconds": seconds},
                "praat": {"median_hz": median,
                          "frames": len(track),
                          "spread_cents": round(float(np.percentile(frame_cents, 95) - np.percentile(frame_cents, 5)), 3)},
                # Steady: Praat's frames stay within 2 cents (5th to 95th percentile).
                "steady": False,
                "fit": fitted,
            }
            note["steady"] = note["praat"]["spread_cents"] < 2.0
            answers["notes"].append(note)
            print("%-20s %9.4f Hz  spread %6.2f c  %3d harmonics  first %s" %
                  (name, median, note["praat"]["spread_cents"], len(fitted["levels"]), fitted["levels"][:12]))
    write_answers(os.path.join(HERE, "answers.json"), answers)


def write_answers(path, answers):
    with open(path, "w") as f:
        # Each list of numbers on one line, so that a change reads as one line of a diff.
        text = json.dumps(answers, indent=1)
        text = re.sub(r"\[[-0-9.,\s]*\]", lambda m: " ".join(m.group(0).split()), text)
        f.write(text + "\n")


if __name__ == "__main__":
    main()
