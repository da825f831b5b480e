"""16-bit mono PCM sounds at 22050 Hz, synthesised and written as WAV files."""

import io
import math
import random
import struct
import wave

RATE = 22050


def encode(samples):
    """WAV bytes of samples in -1..1."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(
            struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))
    return out.getvalue()


def click(seconds=0.05, seed=1):
    """A short noise burst with a falling tone under it."""
    rng = random.Random(seed)
    n = int(RATE * seconds)
    samples = []
    for i in range(n):
        t = i / RATE
        decay = math.exp(-t * 90.0)
        tone = math.sin(2 * math.pi * (1800 - 9000 * t) * t)
        samples.append(0.6 * decay * (0.55 * tone + 0.45 * (rng.random() * 2 - 1)))
    return samples


def notes(melody, beat, seed=2):
    """A tune of (midi note, beats) pairs: soft plucked tones with a little
    breath noise, each fading out over its length."""
    rng = random.Random(seed)
    samples = []
    for note, beats in melody:
        n = int(RATE * beat * beats)
        frequency = 440.0 * 2 ** ((note - 69) / 12.0)
        for i in range(n):
            t = i / RATE
            envelope = min(1.0, t * 200.0) * math.exp(-t * 2.5)
            value = (math.sin(2 * math.pi * frequency * t) +
                     0.3 * math.sin(4 * math.pi * frequency * t) +
                     0.02 * (rng.random() * 2 - 1))
            samples.append(0.35 * envelope * value)
    return samples
