#!/usr/bin/python3
"""Writes one tone in every sound format that partigen reads.

The tone is made here: 0.4 s of A#3 (233.08 Hz) at 48000 Hz in stereo,
harmonics 1 to 60 below 15 kHz with amplitudes 1/h, the right channel a
little quieter than the left, faded in and out over 20 ms. It is written as
16- and 24-bit WAV by Python's wave module, then converted by the encoders
people use (Ogg serial numbers are random, so each run writes other bytes):

    python3 tests/data/formats/make_formats.py

needs sox, flac, lame, vorbis-tools and opus-tools (Debian packages). It
also writes the seeds of the decoders' fuzz targets (fuzz/corpus/flac, ...):
30 ms of the tone in mono, each file after a first byte that picks the
channel (and, for FLAC, 0x80 for Ogg). The
lossless files hold exactly the samples of their WAV; the lossy ones are
at 192 kbit/s or more (VBR at its best quality). The command-line tests read them as they are, so
the encoders are not needed to run the tests.
"""

import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
FREQUENCY = 233.08
SECONDS = 0.4
FADE = 0.02


def tone(scale, seconds=SECONDS):
    frames = int(RATE * seconds)
    harmonics = [h for h in range(1, 61) if h * FREQUENCY < 15000]
    norm = sum(1.0 / h for h in harmonics)
    out = []
    for i in range(frames):
        t = i / RATE
        envelope = min(1.0, t / FADE, (seconds - t) / FADE)
        value = sum(math.sin(2 * math.pi * h * FREQUENCY * t + 0.3 * h) / h for h in harmonics) / norm
        left = round(0.8 * scale * envelope * value)
        right = round(0.6 * scale * envelope * value)
        out.append((left, right))
    return out


def write_wav(name, bits, seconds=SECONDS, folder=HERE):
    scale = 2 ** (bits - 1) - 1
    samples = tone(scale, seconds)
    width = bits // 8
    data = bytearray()
    for left, right in samples:
        for v in (left, right):
            data += int(v).to_bytes(4, "little", signed=True)[:width]
    with wave.open(os.path.join(folder, name), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(width)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def run(*command, folder=HERE):
    subprocess.run(command, check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    write_wav("tone16.wav", 16)
    write_wav("tone24.wav", 24)
    run("sox", "tone16.wav", "tone16.aiff")
    run("sox", "tone24.wav", "-t", "aifc", "tone24.aifc")
    run("flac", "-f", "--silent", "-o", "tone16.flac", "tone16.wav")
    run("flac", "-f", "--silent", "-o", "tone24.flac", "tone24.wav")
    run("flac", "-f", "--silent", "--ogg", "-o", "tone16.oga", "tone16.wav")
    run("lame", "--quiet", "-b", "192", "tone16.wav", "tone_cbr.mp3")
    run("lame", "--quiet", "-V", "0", "tone16.wav", "tone_vbr.mp3")
    run("lame", "--quiet", "-b", "192", "--add-id3v2", "--tt", "Tone", "--ta", "partigen tests", "tone16.wav",
        "tone_id3.mp3")
    run("oggenc", "--quiet", "-q", "6", "-o", "tone.ogg", "tone16.wav")
    # Pages of 20 ms, as a streaming encoder writes them.
    run("opusenc", "--quiet", "--bitrate", "192", "--max-delay", "20", "tone16.wav", "tone.opus")
    seeds()


def seeds():
    corpus = os.path.join(HERE, "..", "..", "..", "fuzz", "corpus")
    with tempfile.TemporaryDirectory() as work:
        write_wav("seed.wav", 16, 0.03, work)
        run("sox", "seed.wav", "-c", "1", "mono.wav", folder=work)
        made = {
            ("flac", "native"): ["flac", "-f", "--silent", "--no-padding", "-o", "out", "mono.wav"],
            ("flac", "ogg"): ["flac", "-f", "--silent", "--no-padding", "--ogg", "-o", "out", "mono.wav"],
            ("vorbis", "q3"): ["oggenc", "--quiet", "-q", "3", "-o", "out", "mono.wav"],
            ("opus", "64k"): ["opusenc", "--quiet", "--bitrate", "64", "mono.wav", "out"],
            ("mp3", "cbr-id3"): ["lame", "--quiet", "-b", "64", "--add-id3v2", "--tt", "seed", "mono.wav", "out"],
            ("mp3", "mpeg2"): ["lame", "--quiet", "-b", "32", "--resample", "22.05", "mono.wav", "out"],
        }
        for (target, name), command in made.items():
            run(*command, folder=work)
            with open(os.path.join(work, "out"), "rb") as f:
                encoded = f.read()
            first = b"\x80" if name == "ogg" else b"\x00"
            os.makedirs(os.path.join(corpus, target), exist_ok=True)
            with open(os.path.join(corpus, target, name), "wb") as f:
                f.write(first + encoded)


if __name__ == "__main__":
    main()
