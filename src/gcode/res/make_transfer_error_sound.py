#!/usr/bin/env python3
# Writes audio/TransferError.wav: two short falling tones, 16-bit mono, 22050 Hz.
# Run from this folder: python3 make_transfer_error_sound.py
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


samples = tone(660, 0.15) + [0] * int(RATE * 0.05) + tone(440, 0.25)
with wave.open("audio/TransferError.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", s) for s in samples))
