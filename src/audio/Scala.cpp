#include "src/audio/Scala.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

constinit Names Scala::names;

namespace {
float flushSubnormal(float value)
{
    return std::fpclassify(value) == FP_SUBNORMAL ? 0.0f : value;
}
} // namespace

Scala::Scala() : chromatic{}, spectrum{}
{
    // The note names come through one shared result buffer; scales built on two threads at once
    // take turns with it.
    static std::mutex namesInUse;
    const std::lock_guard lock(namesInUse);
    const double ln2 = std::log(2.0);
    int octave = -2;
    float lowerEdge = 0.0f;
    for (int k = 0; k < kTones; ++k) {
        Tone& tone = tones[k];
        tone.usePools(&recordPool, &itemPool);
        tone.index = k;
        tone.note = k - kNoteOffset;
        int r = tone.note % 12;
        if (r == 0)
            ++octave; // every C starts a new octave
        tone.octave = octave;
        if (r < 0)
            r += 12;
        tone.group = r + 1;
        std::strncpy(tone.name, names.getName(tone.note, tone.octave), sizeof(tone.name) - 1);
        tone.name[sizeof(tone.name) - 1] = '\0';
        tone.white = names.getWhite(tone.note);
        tone.lowerfreq = lowerEdge;
        tone.centerfreq = static_cast<float>(6.875 * std::exp(ln2 * (2.0 * k) / 24.0));
        tone.upperfreq = static_cast<float>(6.875 * std::exp(ln2 * (2.0 * k + 1.0) / 24.0));
        lowerEdge = tone.upperfreq;
    }
}

void Scala::reserve(int records)
{
    recordPool.reserve(records);
    itemPool.reserve(records);
}

void Scala::clear()
{
    for (Tone& tone : tones)
        tone.clear();
}

void Scala::fileBins(const float* magnitudes, const float* frequencies, const float* phases, int bins,
                     std::int32_t* toneOfBin, int toneOfBinSize)
{
    clear();
    // A cursor walk over the bins' true frequencies, which rise with the bin: a bin at or below
    // the cursor tone's lower edge goes to the tone under the cursor (the cursor stays), one inside
    // its band to the cursor tone (and the cursor moves up), one above it moves the cursor up and
    // is tried again. Bins above the top tone's band go to the top tone.
    constexpr int top = kTones - 1;
    int t = 0;
    int k = 0;
    while (k < bins) {
        const float f = frequencies[k];
        int filedUnder;
        if (f <= tones[t].lowerfreq) {
            filedUnder = t > 0 ? t - 1 : 0;
        } else if (f <= tones[t].upperfreq) {
            filedUnder = t;
            if (t < top)
                ++t;
        } else if (t < top) {
            ++t;
            continue;
        } else {
            filedUnder = top;
        }
        tones[filedUnder].file(magnitudes[k], f, phases[k]);
        if (toneOfBin != nullptr && k < toneOfBinSize)
            toneOfBin[k] = filedUnder;
        ++k;
    }
}

void Scala::chromaticScaleSums(int from, int to)
{
    if (clearChromatic) {
        std::fill(std::begin(chromatic), std::end(chromatic), 0.0f);
        chromaticCount = 0;
    }
    // Note i reads tone i + 3, so notes stop three short of the table's end.
    from = std::max(from, 0);
    to = std::min(to, kTones - kNoteOffset);
    for (int i = from; i < to; ++i)
        chromatic[i] += tones[i + kNoteOffset].getSum();
    chromaticCount += 1;
}

float* Scala::getChromatic(int from, int to, bool normalise)
{
    if (chromaticCount == 0)
        return chromatic;
    from = std::max(from, 0);
    to = std::min(to, kTones);
    const float count = static_cast<float>(chromaticCount);
    float largest = 0.0f;
    for (int i = from; i < to; ++i) {
        chromatic[i] = flushSubnormal(chromatic[i] / count);
        largest = std::max(largest, chromatic[i]);
    }
    if (normalise && largest > 1.0f) {
        for (int i = from; i < to; ++i)
            chromatic[i] = flushSubnormal(chromatic[i] / largest);
    }
    clearChromatic = true;
    return chromatic;
}
