#pragma once
// Note names: the twelve two-character pitch-class names and the text of a note with its octave.

class Names {
public:
    // Constant-initialised, so a scale built during static initialisation already finds it.
    constexpr Names()
        : names{{'C', ' ', 0}, {'C', '#', 0}, {'D', ' ', 0}, {'D', '#', 0}, {'E', ' ', 0}, {'F', ' ', 0},
                {'F', '#', 0}, {'G', ' ', 0}, {'G', '#', 0}, {'A', ' ', 0}, {'A', '#', 0}, {'B', ' ', 0}},
          result{}
    {
    }

    // "-" for a note outside 0 … 127; otherwise the two-character name of the pitch class followed
    // by the octave in decimal ("C -1", "A 4", "C#4"). The text lives in one shared result buffer
    // that the next call overwrites. [any thread] One thread at a time.
    const char* getName(int note, int octave);
    // -1 outside 0 … 127, 1 for a white key, 0 for a black key. [any thread]
    int getWhite(int note) const;

private:
    char names[12][3];
    char result[8];
};
