#!/usr/bin/env python3
# Writes the program's two sounds, 16-bit mono, 22050 Hz:
#   audio/TransferError.wav: two short falling tones;
#   audio/JobCompleted.wav: three short rising tones (C, E, G).
# Run from this folder: python3 make_sounds.py
import math
import struct
import wave

RATE = 22050


def tone(freq, seconds, volume=0.4):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)
    out = []
    for i in range(n):
        envelope = min(1.0, i / fade, (n - i) / fade)
        out.append(int(32767 * volume * envelope * math.sin(2 * math.pi * freq * i / RATE)))
    return out


def silence(seconds):
    return [0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))


write("audio/TransferError.wav", tone(660, 0.15) + silence(0.05) + tone(440, 0.25))
write("audio/JobCompleted.wav",
      tone(523.25, 0.12, 0.35) + silence(0.03) + tone(659.25, 0.12, 0.35) + silence(0.03) + tone(783.99, 0.22, 0.35))
