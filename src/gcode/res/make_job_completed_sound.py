#!/usr/bin/env python3
# Writes audio/JobCompleted.wav: three short rising tones (C, E, G), 16-bit
# mono, 22050 Hz, about half a second.
# Run from this folder: python3 make_job_completed_sound.py
import math
import struct
import wave

RATE = 22050


def tone(freq, seconds, volume=0.35):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)
    out = []
    for i in range(n):
        envelope = min(1.0, i / fade, (n - i) / fade)
        out.append(int(32767 * volume * envelope * math.sin(2 * math.pi * freq * i / RATE)))
    return out


gap = [0] * int(RATE * 0.03)
samples = tone(523.25, 0.12) + gap + tone(659.25, 0.12) + gap + tone(783.99, 0.22)
with wave.open("audio/JobCompleted.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", s) for s in samples))
