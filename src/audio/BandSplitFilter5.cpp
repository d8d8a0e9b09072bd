#include "src/audio/BandSplitFilter5.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
std::int32_t framesOf(std::int32_t n)
{
    return std::min(n, kBandBufferFrames);
}

// What a muted band adds to the mix (see mix()).
constexpr std::array<float, kBandBufferFrames> kSilenceStartingASum{};
constexpr std::array<float, kBandBufferFrames> kSilenceAddedToASum = [] {
    std::array<float, kBandBufferFrames> silence{};
    silence.fill(-0.0f);
    return silence;
}();

constexpr BandSplitFilter5::SplitPointMask pointBit(int index) { return BandSplitFilter5::SplitPointMask(1) << index; }
} // namespace

BandSplitFilter5::BandSplitFilter5()
    : fGainLP(1.0f), fGainBPL(1.0f), fGainBP(1.0f), fGainBPH(1.0f), fGainHP(1.0f)
    , fBandMuteLP(0.0f), fBandMuteBPL(0.0f), fBandMuteBP(0.0f), fBandMuteBPH(0.0f), fBandMuteHP(0.0f)
    , fSamplerate(48000.0f)
    , fCutoff1(0.15f), fCutoff2(0.25f), fCutoff3(0.5f), fCutoff4(0.75f)
    , bufferLP{}, bufferBPL{}, bufferBP{}, bufferBPH{}, bufferHP{}
{
    setSamplerate(48000.0f);
    reset();
    // In this order: each new split point is kept in order against the neighbours set so far.
    setCutoff1(0.2f);
    setCutoff2(0.35f);
    setCutoff3(0.55f);
    setCutoff4(0.8f);
}

bool BandSplitFilter5::isSplitPoint(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

BandSplitFilter5::SplitPoints BandSplitFilter5::settledSplitPoints(const SplitPoints& current,
                                                                   const SplitPoints& requested,
                                                                   SplitPointMask changed)
{
    // A value no split point can take changes nothing, so its point counts as unchanged.
    SplitPointMask moving = 0;
    for (int i = 0; i < 4; ++i)
        if ((changed & pointBit(i)) && isSplitPoint(requested[i]))
            moving |= pointBit(i);
    SplitPoints settled = current;
    for (int i = 0; i < 4; ++i) {
        if (!(moving & pointBit(i)))
            continue;
        // Bounded by what the points below have settled to, and by the nearest point above that
        // stays where it is; points above that move with this one settle after it against it.
        float upper = 1.0f;
        for (int j = i + 1; j < 4; ++j) {
            if (!(moving & pointBit(j))) {
                upper = settled[j];
                break;
            }
        }
        const float lower = i > 0 ? settled[i - 1] : 0.0f;
        // Lowered first, then raised, as a point is between neighbours that stand in order.
        settled[i] = std::max(std::min(requested[i], upper), lower);
    }
    return settled;
}

BandSplitFilter5::SplitPoints BandSplitFilter5::splitPoints() const
{
    return {fCutoff1, fCutoff2, fCutoff3, fCutoff4};
}

void BandSplitFilter5::settle(const SplitPoints& requested, SplitPointMask changed)
{
    const SplitPoints settled = settledSplitPoints(splitPoints(), requested, changed);
    fCutoff1 = settled[0];
    fCutoff2 = settled[1];
    fCutoff3 = settled[2];
    fCutoff4 = settled[3];
}

void BandSplitFilter5::applyCutoff(SVFilter4Pole1 (&pair)[2], float value)
{
    pair[0].setCutoff(value);
    pair[1].setCutoff(value);
}

void BandSplitFilter5::setOneCutoff(int index, float value)
{
    if (!isSplitPoint(value))
        return;
    SplitPoints requested = splitPoints();
    requested[std::size_t(index)] = value;
    settle(requested, pointBit(index));
    SVFilter4Pole1 (*pairs[4])[2] = {&lpf, &bpf1, &bpf2, &hpf};
    applyCutoff(*pairs[index], splitPoints()[std::size_t(index)]);
}

void BandSplitFilter5::setCutoff1(float value) { setOneCutoff(0, value); }
void BandSplitFilter5::setCutoff2(float value) { setOneCutoff(1, value); }
void BandSplitFilter5::setCutoff3(float value) { setOneCutoff(2, value); }
void BandSplitFilter5::setCutoff4(float value) { setOneCutoff(3, value); }

void BandSplitFilter5::setCutoffs(const SplitPoints& requested, SplitPointMask changed)
{
    settle(requested, changed);
    // A filter already at its point keeps its coefficients, so this costs little and changes no
    // sound where nothing moved.
    applyCutoff(lpf, fCutoff1);
    applyCutoff(bpf1, fCutoff2);
    applyCutoff(bpf2, fCutoff3);
    applyCutoff(hpf, fCutoff4);
}

void BandSplitFilter5::setSamplerate(float rate)
{
    fSamplerate = rate;
    for (auto* pair : {&lpf, &bpf1, &bpf2, &hpf}) {
        (*pair)[0].setSamplerate(rate);
        (*pair)[1].setSamplerate(rate);
    }
}

void BandSplitFilter5::init()
{
    clear();
    for (auto* pair : {&lpf, &bpf1, &bpf2, &hpf}) {
        (*pair)[0].reset();
        (*pair)[1].reset();
    }
    fGainLP = fGainBPL = fGainBP = fGainBPH = fGainHP = 1.0f;
    fBandMuteLP = fBandMuteBPL = fBandMuteBP = fBandMuteBPH = fBandMuteHP = 0.0f;
}

void BandSplitFilter5::reset()
{
    init();
}

void BandSplitFilter5::clear()
{
    std::memset(bufferLP, 0, sizeof bufferLP);
    std::memset(bufferBPL, 0, sizeof bufferBPL);
    std::memset(bufferBP, 0, sizeof bufferBP);
    std::memset(bufferBPH, 0, sizeof bufferBPH);
    std::memset(bufferHP, 0, sizeof bufferHP);
}

// HP = H4(x); LP = L1(x − HP); BPH = H3(x − HP − LP); BPL = L2(x − HP − LP − BPH); BP is what
// remains, so the five bands sum to x.
void BandSplitFilter5::split(const float* L, const float* R, std::int32_t n)
{
    const std::int32_t m = framesOf(n);
    const float* input[2] = {L, R};
    bool oneStageEach = true;
    for (const auto* pair : {&hpf, &lpf, &bpf2, &bpf1})
        oneStageEach = oneStageEach && (*pair)[0].sharesOneStage() && (*pair)[1].sharesOneStage();
    if (oneStageEach) {
        splitInOnePass(input, m);
        return;
    }
    for (int c = 0; c < 2; ++c)
        hpf[c].processBufferHP(input[c], bufferHP[c], bufferBP[c], m);
    for (int c = 0; c < 2; ++c)
        lpf[c].processBufferLP(bufferBP[c], bufferLP[c], bufferBP[c], m);
    for (int c = 0; c < 2; ++c)
        bpf2[c].processBufferHP(bufferBP[c], bufferBPH[c], bufferBP[c], m);
    for (int c = 0; c < 2; ++c)
        bpf1[c].processBufferLP(bufferBP[c], bufferBPL[c], bufferBP[c], m);
}

// The four filters of a channel in one pass, both channels side by side in the lanes of a
// vector: per sample the same arithmetic as the four buffer passes, with the filter state in
// locals and each band written once.
void BandSplitFilter5::splitInOnePass(const float* const (&input)[2], std::int32_t m)
{
    using Lanes = SVFilter4Pole1::PairRun::Lanes;
    SVFilter4Pole1::PairRun high4(hpf[0], hpf[1]);
    SVFilter4Pole1::PairRun low1(lpf[0], lpf[1]);
    SVFilter4Pole1::PairRun high3(bpf2[0], bpf2[1]);
    SVFilter4Pole1::PairRun low2(bpf1[0], bpf1[1]);
    const float* left = input[0];
    const float* right = input[1];
    for (std::int32_t i = 0; i < m; ++i) {
        const Lanes x{left[i], right[i], 0.0f, 0.0f};
        const Lanes hp = high4.highPass(x);
        Lanes rest = x - hp;
        const Lanes lp = low1.lowPass(rest);
        rest = rest - lp;
        const Lanes bph = high3.highPass(rest);
        rest = rest - bph;
        const Lanes bpl = low2.lowPass(rest);
        rest = rest - bpl;
        for (int c = 0; c < 2; ++c) {
            bufferHP[c][i] = hp[c];
            bufferLP[c][i] = lp[c];
            bufferBPH[c][i] = bph[c];
            bufferBPL[c][i] = bpl[c];
            bufferBP[c][i] = rest[c];
        }
    }
    high4.store(hpf[0], hpf[1]);
    low1.store(lpf[0], lpf[1]);
    high3.store(bpf2[0], bpf2[1]);
    low2.store(bpf1[0], bpf1[1]);
}

void BandSplitFilter5::mix(float* L, float* R, std::int32_t n)
{
    const std::int32_t m = framesOf(n);
    float* output[2] = {L, R};
    // One pass over every band, the sum built band by band from LP up. A muted band adds a
    // constant zero instead of its samples: +0 as the first term, so that a sum that starts with
    // silence turns a lone −0 into +0, and −0 after it, since x + (−0) is x for every x. So the
    // muted mix gives the bits of adding the unmuted bands alone.
    const struct {
        float mute;
        float gain;
        const float (*samples)[kBandBufferFrames];
        const float* silence;
    } bands[] = {{fBandMuteLP, fGainLP, bufferLP, kSilenceStartingASum.data()},
                 {fBandMuteBPL, fGainBPL, bufferBPL, kSilenceAddedToASum.data()},
                 {fBandMuteBP, fGainBP, bufferBP, kSilenceAddedToASum.data()},
                 {fBandMuteBPH, fGainBPH, bufferBPH, kSilenceAddedToASum.data()},
                 {fBandMuteHP, fGainHP, bufferHP, kSilenceAddedToASum.data()}};
    for (int c = 0; c < 2; ++c) {
        const float* samples[5];
        float gains[5];
        for (int b = 0; b < 5; ++b) {
            const bool playing = bands[b].mute == 0.0f;
            samples[b] = playing ? bands[b].samples[c] : bands[b].silence;
            gains[b] = playing ? bands[b].gain : 1.0f;
        }
        float* out = output[c];
        for (std::int32_t i = 0; i < m; ++i) {
            float sum = samples[0][i] * gains[0];
            sum += samples[1][i] * gains[1];
            sum += samples[2][i] * gains[2];
            sum += samples[3][i] * gains[3];
            sum += samples[4][i] * gains[4];
            out[i] = sum;
        }
    }
}

void BandSplitFilter5::silentBuffers(std::int32_t band, std::int32_t n)
{
    // The band buffers hold 4096 frames; a longer request clears them whole.
    const std::int32_t m = framesOf(n);
    if (m <= 0)
        return;
    float (*buffer)[kBandBufferFrames] = nullptr;
    switch (band) {
    case 1: buffer = bufferLP; break;
    case 2: buffer = bufferBPL; break;
    case 3: buffer = bufferBP; break;
    case 4: buffer = bufferBPH; break;
    case 5: buffer = bufferHP; break;
    default: return;
    }
    std::memset(buffer[0], 0, sizeof(float) * static_cast<std::size_t>(m));
    std::memset(buffer[1], 0, sizeof(float) * static_cast<std::size_t>(m));
}

float* BandSplitFilter5::getLPLeft() { return bufferLP[0]; }
float* BandSplitFilter5::getLPRight() { return bufferLP[1]; }
float* BandSplitFilter5::getBPLLeft() { return bufferBPL[0]; }
float* BandSplitFilter5::getBPLRight() { return bufferBPL[1]; }
float* BandSplitFilter5::getBPLeft() { return bufferBP[0]; }
float* BandSplitFilter5::getBPRight() { return bufferBP[1]; }
float* BandSplitFilter5::getBPHLeft() { return bufferBPH[0]; }
float* BandSplitFilter5::getBPHRight() { return bufferBPH[1]; }
float* BandSplitFilter5::getHPLeft() { return bufferHP[0]; }
float* BandSplitFilter5::getHPRight() { return bufferHP[1]; }
