#!/usr/bin/env python3
"""Builds the corpus of real-ish recordings that bench/real/run.py measures.

Everything is made here, from Debian packages, into a folder git ignores:
naive SoX waveforms, General MIDI notes rendered by fluidsynth (plain and with
vibrato or drift), raw freepats samples and espeak-ng vowels. The same seed
gives the same set of files every time; manifest.csv lists them with the pitch
each was made at.

    python3 bench/real/make_corpus.py [--out DIR] [--seed N] [--no-install]
"""

import argparse
import array
import csv
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = ["sox", "fluidsynth", "fluid-soundfont-gm", "freepats", "espeak-ng", "praat"]
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
FREEPATS = "/usr/share/midi/freepats/Tone_000"


def install_missing(no_install):
    missing = []
    for name in PACKAGES:
        probe = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                               capture_output=True, text=True)
        if "install ok installed" not in probe.stdout:
            missing.append(name)
    if not missing:
        return
    if no_install:
        sys.exit("missing packages: " + " ".join(missing))
    print("installing " + " ".join(missing), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, check=True, env=env)


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


# --- SoX synth --------------------------------------------------------------

WAVES = ["sine", "square", "sawtooth", "triangle", "trapezium"]
RATES = [22050, 44100, 48000, 96000]


def make_synth(out, rng, rows):
    folder = os.path.join(out, "synth")
    os.makedirs(folder, exist_ok=True)
    for rate in RATES:
        top = rate / 5.0
        for wave_number, wave_name in enumerate(WAVES):
            # Three pitches drawn evenly in log frequency, plus both ends of the
            # range for every waveform, so that 16 Hz and rate/5 are always in.
            pitches = [16.0, top] + [round(math.exp(rng.uniform(math.log(16.0), math.log(top))), 3)
                                     for _ in range(3)]
            for index, hz in enumerate(pitches):
                # Alternating from one waveform to the next, so that both ends come with and without fades.
                fade = (index + wave_number) % 2 == 1
                name = "synth/%s_%d_%s_%s.wav" % (wave_name, rate, ("%.3f" % hz).rstrip("0").rstrip("."),
                                                   "fade" if fade else "flat")
                # The rate goes on the null input: given only to the output, SoX would
                # synthesise at 48000 Hz and resample, which is not a naive waveform.
                command = ["sox", "-R", "-D", "-r", str(rate), "-n", "-r", str(rate), "-c", "1", "-b", "16",
                           os.path.join(out, name), "synth", "2", wave_name, repr(hz), "gain", "-6"]
                if fade:
                    command += ["fade", "h", "0.2", "2", "0.4"]
                subprocess.run(command, check=True)
                rows.append({"file": name, "kind": "synth", "hz": "%.6f" % hz, "rate": rate,
                             "detail": wave_name + (" fade" if fade else "")})


# --- fluidsynth ----------------------------------------------------------------

def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Track:
    """A format 0 MIDI track at 1000 ticks a second (tempo 500000, 500 ticks a beat)."""

    def __init__(self):
        self.events = []  # (tick, order, bytes)

    def add(self, seconds, data, order=1):
        self.events.append((int(round(seconds * 1000)), order, bytes(data)))

    def write(self, path):
        self.events.sort(key=lambda e: (e[0], e[1]))
        body = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")
        last = 0
        for tick, _, data in self.events:
            body += vlq(tick - last) + data
            last = tick
        body += b"\x00\xFF\x2F\x00"
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500))
            f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


NOTE_SECONDS = 3.0
SLOT_SECONDS = 4.5  # the note, its release and silence before the next one
GM_NOTES = [48, 60, 72]
# Sustaining melodic programs (strings, winds, organs, voices, leads) for the
# vibrato and drift notes: a plucked or struck sound would fade under them.
MOVING_PROGRAMS = [16, 19, 21, 40, 41, 42, 48, 52, 56, 57, 60, 64, 65, 68, 71, 73, 80, 81]


def bend(track, seconds, cents, channel=0):
    # The default bend range is two semitones each way: 8192 steps are 200 cents.
    value = max(0, min(16383, 8192 + int(round(cents / 200.0 * 8192))))
    track.add(seconds, [0xE0 | channel, value & 0x7F, value >> 7])


def make_gm(out, rows):
    folder = os.path.join(out, "gm")
    os.makedirs(folder, exist_ok=True)
    track = Track()
    slots = []
    t = 0.5
    for program in range(128):
        for note in GM_NOTES:
            slots.append((t, "gm/p%03d_n%d.wav" % (program, note), program, note, "plain"))
            track.add(t - 0.2, [0xC0, program])
            track.add(t - 0.2, [0xB0, 1, 0])
            bend(track, t - 0.2, 0)
            track.add(t, [0x90, note, 100])
            track.add(t + NOTE_SECONDS, [0x80, note, 0], order=0)
            t += SLOT_SECONDS
    for program in MOVING_PROGRAMS:
        note = 60
        for style in ("modwheel", "vibrato", "drift"):
            slots.append((t, "gm/p%03d_n%d_%s.wav" % (program, note, style), program, note, style))
            track.add(t - 0.2, [0xC0, program])
            track.add(t - 0.2, [0xB0, 1, 100 if style == "modwheel" else 0])
            bend(track, t - 0.2, 0)
            if style == "vibrato":
                # 5.5 Hz, 30 cents each way, as a singer or a violinist might.
                for step in range(int(NOTE_SECONDS * 100) + 40):
                    s = step / 100.0
                    bend(track, t + s, 30.0 * math.sin(2 * math.pi * 5.5 * s))
            elif style == "drift":
                # A slow slide from 25 cents flat to 25 cents sharp over the note.
                for step in range(int(NOTE_SECONDS * 20) + 8):
                    s = step / 20.0
                    bend(track, t + s, -25.0 + 50.0 * min(1.0, s / NOTE_SECONDS))
            track.add(t, [0x90, note, 100])
            track.add(t + NOTE_SECONDS, [0x80, note, 0], order=0)
            t += SLOT_SECONDS
    midi = os.path.join(out, "gm.mid")
    rendered = os.path.join(out, "gm_all.wav")
    track.write(midi)
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", "44100",
                    "-O", "s16", "-T", "wav", "-F", rendered, SOUNDFONT, midi], check=True)
    # Both channels at half weight, by SoX, which is far quicker than a loop here.
    mono_path = os.path.join(out, "gm_mono.wav")
    subprocess.run(["sox", "-D", rendered, "-b", "16", mono_path, "remix", "1v0.5,2v0.5"], check=True)
    os.remove(rendered)
    with wave.open(mono_path, "rb") as w:
        width, rate, frames = w.getsampwidth(), w.getframerate(), w.getnframes()
        if width != 2 or w.getnchannels() != 1:
            sys.exit("expected 16-bit mono from SoX")
        data = w.readframes(frames)
    os.remove(mono_path)
    for start, name, program, note, style in slots:
        # The note and the first half second of its release.
        first = int(start * rate)
        last = min(frames, int((start + NOTE_SECONDS + 0.5) * rate))
        mono = data[2 * first:2 * last]
        with wave.open(os.path.join(out, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(mono)
        rows.append({"file": name, "kind": "gm" if style == "plain" else "gm-moving",
                     "hz": "%.6f" % midi_hz(note), "rate": rate,
                     "detail": "program %d note %d %s" % (program, note, style)})


# --- freepats ------------------------------------------------------------------

def read_gus_patch(path):
    """The samples of a GUS patch file, each as (name, rate, root_hz, mode, pcm bytes).

    Every size is checked against the file before it is used."""
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 129 or not blob.startswith(b"GF1PATCH1"):
        raise ValueError("not a GUS patch")
    instruments = blob[82]
    if instruments != 1:
        raise ValueError("%d instruments, expected 1" % instruments)
    pos = 129
    if pos + 63 > len(blob):
        raise ValueError("cut short in the instrument header")
    layers = blob[pos + 22]
    pos += 63
    if layers < 1:
        raise ValueError("no layers")
    if pos + 47 > len(blob):
        raise ValueError("cut short in the layer header")
    count = blob[pos + 6]
    pos += 47
    samples = []
    for _ in range(count):
        if pos + 96 > len(blob):
            raise ValueError("cut short in a sample header")
        name = blob[pos:pos + 7].split(b"\0")[0].decode("latin-1")
        size, = struct.unpack_from("<I", blob, pos + 8)
        rate, = struct.unpack_from("<H", blob, pos + 20)
        root, = struct.unpack_from("<I", blob, pos + 30)
        mode = blob[pos + 55]
        pos += 96
        if size > len(blob) - pos:
            raise ValueError("a sample runs past the end of the file")
        samples.append((name, rate, root / 1000.0, mode, blob[pos:pos + size]))
        pos += size
    return samples


def pcm16(mode, raw):
    """Signed 16-bit little-endian PCM from the patch's 8- or 16-bit, signed or unsigned data."""
    if mode & 1:
        values = array.array("H" if mode & 2 else "h", raw[:len(raw) // 2 * 2])
        if sys.byteorder == "big":
            values.byteswap()
        if mode & 2:
            values = array.array("h", (v - 32768 for v in values))
    else:
        if mode & 2:
            values = array.array("h", ((b - 128) << 8 for b in raw))
        else:
            values = array.array("h", ((b - 256 if b > 127 else b) << 8 for b in raw))
    if sys.byteorder == "big":
        values.byteswap()
    return values.tobytes()


def make_freepats(out, rows):
    if not os.path.isdir(FREEPATS):
        print("no freepats at " + FREEPATS + ": skipped", flush=True)
        return
    folder = os.path.join(out, "freepats")
    os.makedirs(folder, exist_ok=True)
    for entry in sorted(os.listdir(FREEPATS)):
        if not entry.endswith(".pat"):
            continue
        try:
            samples = read_gus_patch(os.path.join(FREEPATS, entry))
        except ValueError as error:
            print("%s: %s, skipped" % (entry, error), flush=True)
            continue
        for index, (name, rate, root, mode, raw) in enumerate(samples):
            if mode & 0x08:
                continue  # played backwards; its pitch is not what it sounds like forwards
            if rate < 4000 or root <= 0:
                continue
            target = "freepats/%s_%02d.wav" % (entry[:-4], index)
            with wave.open(os.path.join(out, target), "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(rate)
                w.writeframes(pcm16(mode, raw))
            rows.append({"file": target, "kind": "freepats", "hz": "%.6f" % root, "rate": rate,
                         "detail": "%s sample %d (%s, %d-bit)" % (entry[:-4], index, name,
                                                                  16 if mode & 1 else 8)})


# --- espeak-ng --------------------------------------------------------------------

VOICES = ["en", "en+f3", "en+m3", "de", "fr"]
VOWELS = ["aaaaaaaaaaaa", "oooooooooooo"]
SPEAK_PITCHES = [20, 50, 80]


def make_voices(out, rows):
    folder = os.path.join(out, "voice")
    os.makedirs(folder, exist_ok=True)
    for voice in VOICES:
        for vowel in VOWELS:
            for pitch in SPEAK_PITCHES:
                name = "voice/%s_%s_p%d.wav" % (voice.replace("+", "-"), vowel[0], pitch)
                subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", "80",
                                "-w", os.path.join(out, name), vowel], check=True)
                rows.append({"file": name, "kind": "voice", "hz": "", "rate": 22050,
                             "detail": "%s pitch %d" % (voice, pitch)})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(HERE, "corpus"))
    parser.add_argument("--seed", type=int, default=20261213)
    parser.add_argument("--no-install", action="store_true", help="fail instead of installing packages")
    args = parser.parse_args()
    install_missing(args.no_install)
    if os.path.isdir(args.out):
        # Only a folder this script made (or an empty one) is wiped and made anew.
        if os.listdir(args.out) and not os.path.exists(os.path.join(args.out, "manifest.csv")):
            sys.exit("%s holds files that are not a corpus: name another folder" % args.out)
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    rows = []
    rng = random.Random(args.seed)
    make_synth(args.out, rng, rows)
    make_gm(args.out, rows)
    make_freepats(args.out, rows)
    make_voices(args.out, rows)
    with open(os.path.join(args.out, "manifest.csv"), "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=["file", "kind", "hz", "rate", "detail"])
        writer.writeheader()
        writer.writerows(rows)
    counts = {}
    for row in rows:
        counts[row["kind"]] = counts.get(row["kind"], 0) + 1
    print("%d files in %s: %s" % (len(rows), args.out,
                                   ", ".join("%s %d" % item for item in sorted(counts.items()))))


if __name__ == "__main__":
    main()
