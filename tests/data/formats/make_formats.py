#!/usr/bin/python3
"""Writes one tone in every sound format that partigen reads.

The tone is made here: 0.4 s of A#3 (233.08 Hz) at 48000 Hz in stereo,
harmonics 1 to 60 below 15 kHz with amplitudes 1/h, the right channel a
little quieter than the left, faded in and out over 20 ms. It is written as
16- and 24-bit WAV by Python's wave module, then converted by the encoders
people use:

    python3 tests/data/formats/make_formats.py

needs sox, flac, lame, vorbis-tools and opus-tools (Debian packages). The
lossless files hold exactly the samples of their WAV; the lossy ones are
at 192 kbit/s or more (VBR at its best quality). The command-line tests read them as they are, so
the encoders are not needed to run the tests.
"""

import math
import os
import struct
import subprocess
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
FREQUENCY = 233.08
SECONDS = 0.4
FADE = 0.02


def tone(scale):
    frames = int(RATE * SECONDS)
    harmonics = [h for h in range(1, 61) if h * FREQUENCY < 15000]
    norm = sum(1.0 / h for h in harmonics)
    out = []
    for i in range(frames):
        t = i / RATE
        envelope = min(1.0, t / FADE, (SECONDS - t) / FADE)
        value = sum(math.sin(2 * math.pi * h * FREQUENCY * t + 0.3 * h) / h for h in harmonics) / norm
        left = round(0.8 * scale * envelope * value)
        right = round(0.6 * scale * envelope * value)
        out.append((left, right))
    return out


def write_wav(name, bits):
    scale = 2 ** (bits - 1) - 1
    samples = tone(scale)
    width = bits // 8
    data = bytearray()
    for left, right in samples:
        for v in (left, right):
            data += int(v).to_bytes(4, "little", signed=True)[:width]
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(width)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def run(*command):
    subprocess.run(command, check=True, cwd=HERE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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


if __name__ == "__main__":
    main()
