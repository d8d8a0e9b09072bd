/*
 * Formats note names into one reused buffer and tells white keys from black keys by pitch class.
 */
#include "src/audio/Names.h"

#include "src/tools/Itoa.h"

#include <cstring>

const char* Names::getName(int note, int octave)
{
    if (note < 0 || note > 127)
        return "-";
    using namespace Qvt;
    char digits[128];
    const char* octaveText = itoa(octave, digits, 10);
    // Copies the two name characters without their terminator, so the octave text starts at index
    // 2.
    std::memcpy(result, names[note % 12], 2);
    // An octave of a note in 0 … 127 has at most two characters ("-1" … "9").
    std::strncpy(result + 2, octaveText, sizeof(result) - 3);
    // The last byte is forced to zero so the text ends inside the buffer.
    result[sizeof(result) - 1] = '\0';
    return result;
}

int Names::getWhite(int note) const
{
    if (note < 0 || note > 127)
        return -1;
    switch (note % 12) {
    // The seven natural pitch classes; note 61 gives 61 % 12 = 1, a black key.
    case 0: case 2: case 4: case 5: case 7: case 9: case 11:
        return 1;
    default:
        return 0;
    }
}
