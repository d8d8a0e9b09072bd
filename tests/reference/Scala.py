"""Independent reference for the chromatic tone table.

Prints one line per tone index k = 0 ... 139:
    centre upper octave group white name
Tone k is MIDI note k - 3; its centre is the equal-tempered semitone on A = 440 Hz (note 69), and
its band reaches a quarter tone above the centre. Frequencies are rounded to float32. The octave
follows the MIDI convention (note 60 in octave 4); the group is the pitch class 1 ... 12 with
C = 1; white is 1 for white keys, 0 for black, -1 outside notes 0 ... 127; the name is the
two-character pitch-class name followed by the octave, or "-" outside notes 0 ... 127 (spaces in
names are written as underscores).
"""
import numpy as np

NAMES = ["C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "]
WHITE = {0, 2, 4, 5, 7, 9, 11}

for k in range(140):
    note = k - 3
    centre = 440.0 * 2.0 ** ((note - 69) / 12.0)
    upper = centre * 2.0 ** (1.0 / 24.0)
    octave = note // 12 - 1
    pitch_class = note % 12
    inside = 0 <= note <= 127
    white = (1 if pitch_class in WHITE else 0) if inside else -1
    name = (NAMES[pitch_class] + str(octave)) if inside else "-"
    print(repr(float(np.float32(centre))), repr(float(np.float32(upper))), octave, pitch_class + 1, white,
          name.replace(" ", "_"))
