#include "src/kernel/Orv_Zelk_Pro_Extension_DSPKernel.h"

#include "platform/foundation/Print.h"
#include "src/audio/Modulator.h"
#include "src/audio/SaturatingTruncate.h"
#include "src/kernel/SignalPathRecovery.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t bit(int index) { return std::uint64_t(1) << index; }

bool isBand(std::int32_t band) { return band >= 1 && band <= kBandCount; }

} // namespace

Orv_Zelk_Pro_Extension_DSPKernel::Orv_Zelk_Pro_Extension_DSPKernel() : analyzer(4096, 2, 48000.0f)
{
    std::fill(std::begin(bufferL), std::end(bufferL), 0.0f);
    std::fill(std::begin(bufferR), std::end(bufferR), 0.0f);
    std::fill(std::begin(scaled_magnitudes), std::end(scaled_magnitudes), 0.0f);
    std::fill(std::begin(scaled_frequencies), std::end(scaled_frequencies), 0.0f);
    std::fill(std::begin(silentSpectrum), std::end(silentSpectrum), 0.0f);
    for (auto& value : fParameters)
        value.store(0.0f, std::memory_order_relaxed);
    for (auto* band : {fParameters1, fParameters2, fParameters3, fParameters4, fParameters5})
        for (int k = 0; k < 8; ++k)
            band[k].store(0.0f, std::memory_order_relaxed);
    // Beyond the magnitudes, only the scaled spectrum reads the analysis (true frequencies and
    // normalised magnitudes), and only its bins; the analyser computes no more.
    analyzer.setAnalysedBins(scaledSpectrumBins());
    publishMeters();
}

Orv_Zelk_Pro_Extension_DSPKernel::~Orv_Zelk_Pro_Extension_DSPKernel() = default;

// ---- life cycle -------------------------------------------------------------------------------

void Orv_Zelk_Pro_Extension_DSPKernel::init(std::int32_t channelCount, double sampleRate)
{
    std::lock_guard lock(settingMutex);
    setSamplerateLocked(static_cast<float>(sampleRate));
    numChannels = channelCount;
    resetLocked();
}

void Orv_Zelk_Pro_Extension_DSPKernel::reset()
{
    // A host may reset from one thread while another sets parameters.
    std::lock_guard lock(settingMutex);
    resetLocked();
}

void Orv_Zelk_Pro_Extension_DSPKernel::resetLocked()
{
    // The analyser's tone spectrum (the chromatic walk over every bin of every analysed frame)
    // reaches no meter, spectrum or query of the kernel, so the kernel leaves it switched off.
    analyzer.setChromatic(false);
    resetState();
}

void Orv_Zelk_Pro_Extension_DSPKernel::resetState()
{
    analyzer.reset();
    for (Follower* pair : {follower1, follower2})
        for (int c = 0; c < 2; ++c)
            pair[c].reset();
    zelk.reset();
    compander.reset();
    reapplyReceived();
}

void Orv_Zelk_Pro_Extension_DSPKernel::setSamplerate(float rate)
{
    std::lock_guard lock(settingMutex);
    setSamplerateLocked(rate);
}

void Orv_Zelk_Pro_Extension_DSPKernel::setSamplerateLocked(float rate)
{
    fSamplerate.store(rate, std::memory_order_relaxed);
    analyzer.setSamplerate(rate);
    for (Follower* pair : {follower1, follower2})
        for (int c = 0; c < 2; ++c)
            pair[c].setSamplerate(rate);
    zelk.setSamplerate(rate);
    compander.setSamplerate(rate);
    reapplyReceived();
}

float Orv_Zelk_Pro_Extension_DSPKernel::getSamplerate() const { return fSamplerate.load(std::memory_order_relaxed); }

void Orv_Zelk_Pro_Extension_DSPKernel::setRenderingActive(bool active)
{
    // A setter that looked at the switch finishes what it does before the switch flips.
    std::lock_guard lock(settingMutex);
    renderingActive.store(active, std::memory_order_release);
    // No render call runs now, so whatever still waits can be applied on this thread.
    if (!active)
        applyPending();
}

// ---- parameters -------------------------------------------------------------------------------

std::atomic<float>* Orv_Zelk_Pro_Extension_DSPKernel::mirror(std::uint64_t address)
{
    return const_cast<std::atomic<float>*>(std::as_const(*this).mirror(address));
}

const std::atomic<float>* Orv_Zelk_Pro_Extension_DSPKernel::mirror(std::uint64_t address) const
{
    if (!isParameterAddress(address))
        return nullptr;
    if (address < kGlobalParameterCount)
        return &fParameters[address];
    const std::atomic<float>* bands[] = {fParameters1, fParameters2, fParameters3, fParameters4, fParameters5};
    return &bands[address / 1000 - 1][address % 1000];
}

bool Orv_Zelk_Pro_Extension_DSPKernel::storeMirror(std::uint64_t address, float value)
{
    std::atomic<float>* slot = mirror(address);
    const std::optional<float> heldValue = heldParameterValue(address, value);
    if (slot == nullptr || !heldValue)
        return false;
    const float held = *heldValue;
    slot->store(held, std::memory_order_relaxed);
    received.fetch_or(bit(parameterIndex(address)), std::memory_order_relaxed);
    return true;
}

void Orv_Zelk_Pro_Extension_DSPKernel::setParameter(std::uint64_t address, float value)
{
    {
        std::lock_guard lock(settingMutex);
        // While rendering, only the render thread touches the signal-processing objects; it
        // picks the mirror up at its next slice. Otherwise no render call can run, and the value
        // is applied here and now.
        if (SplitPointCommit::isSplitPointAddress(address))
            setSplitPoint(address, value);
        else if (storeMirror(address, value)) {
            if (renderingActive.load(std::memory_order_relaxed))
                pending.mark(parameterIndex(address));
            else
                apply(address);
        }
    }
    platform::print(ParameterLogRing::receivedLine(address, value));
}

void Orv_Zelk_Pro_Extension_DSPKernel::setSplitPoint(std::uint64_t address, float value)
{
    if (!heldParameterValue(address, value))
        return; // ignored: not even the mirror changes
    splitPoints.set(address, renderingActive.load(std::memory_order_relaxed), [&] { storeMirror(address, value); });
}

void Orv_Zelk_Pro_Extension_DSPKernel::setParameterAutomated(std::uint64_t address, float value, std::int64_t)
{
    if (storeMirror(address, value)) {
        // Split points at one sample time settle together before the slice that follows them.
        // The render thread's own changes are committed as they are stored (a point that waits
        // in a group another thread has open lands with that group).
        if (SplitPointCommit::isSplitPointAddress(address))
            pending.mark(parameterIndex(address));
        else
            apply(address);
    }
    parameterLog.push(address, value);
}

void Orv_Zelk_Pro_Extension_DSPKernel::beginParameterGroup()
{
    std::lock_guard lock(settingMutex);
    splitPoints.beginGroup();
}

void Orv_Zelk_Pro_Extension_DSPKernel::endParameterGroup()
{
    std::lock_guard lock(settingMutex);
    splitPoints.endGroup(renderingActive.load(std::memory_order_relaxed));
}

float Orv_Zelk_Pro_Extension_DSPKernel::getParameter(std::uint64_t address) const
{
    if (const std::atomic<float>* slot = mirror(address))
        return slot->load(std::memory_order_relaxed);
    char line[96];
    std::snprintf(line, sizeof line, "WARNING: called unknown parameter : address:%llu, value:%f",
                  static_cast<unsigned long long>(address), 0.0);
    platform::print(line);
    return 0.0f;
}

bool Orv_Zelk_Pro_Extension_DSPKernel::isSwitchOn(std::uint64_t address) const
{
    return fParameters[address].load(std::memory_order_relaxed) == 1.0f;
}

void Orv_Zelk_Pro_Extension_DSPKernel::apply(std::uint64_t address)
{
    const float value = mirror(address)->load(std::memory_order_relaxed);
    switch (address) {
    case kFrequency1:
    case kFrequency2:
    case kFrequency3:
    case kFrequency4:
        splitPoints.settle(address);
        return;
    case kCompander1Active:
    case kCompander2Active:
    case kCompander3Active:
    case kCompander4Active:
    case kCompander5Active:
        zelk.band(std::int32_t(address - kCompander1Active) + 1).bypass = value == 1.0f ? 0.0f : 1.0f;
        return;
    default:
        break;
    }
    if (address < kGlobalParameterCount)
        return; // read by process() or by the editor straight from the mirror
    const MultiBandCompander::Band band = zelk.band(std::int32_t(address / 1000));
    switch (address % 1000) {
    case 1: band.compander.setAttack(value); break;
    case 2: band.compander.setRelease(value); break;
    case 3: band.compander.setThreshold(value); break;
    case 4: band.compander.setMultiplier(2.0f * value - 1.0f); break;
    case 5:
        band.crossoverGain = value;
        band.compander.setGain(value);
        break;
    case 6: band.compander.setMix(value); break;
    case 7: band.mode = value; break;
    }
}

void Orv_Zelk_Pro_Extension_DSPKernel::applyPending()
{
    // Most slices find nothing waiting.
    if (pending.waiting() == 0)
        return;
    std::uint64_t bits = splitPoints.takePendingAndSettle(0, false);
    while (bits != 0) {
        const int index = std::countr_zero(bits);
        bits &= bits - 1;
        if (index == kSoloPendingBit)
            zelk.fSoloMode = soloMode.load(std::memory_order_relaxed);
        else
            apply(parameterAddressAt(index));
    }
}

void Orv_Zelk_Pro_Extension_DSPKernel::reapplyReceived()
{
    const std::uint64_t bits = received.load(std::memory_order_relaxed);
    // Every received point moves in this one group, so received points that stand in order land
    // exactly, whatever single changes held them before; the filters, put back to their reset
    // cutoff, follow all four points. The other waiting bits are all applied below.
    splitPoints.takePendingAndSettle(bits & SplitPointCommit::kBits, true);
    for (int index = 0; index < kParameterCount; ++index)
        if ((bits & bit(index)) && !(bit(index) & SplitPointCommit::kBits))
            apply(parameterAddressAt(index));
    zelk.fSoloMode = soloMode.load(std::memory_order_relaxed);
    publishMeters();
}

void Orv_Zelk_Pro_Extension_DSPKernel::setSoloMode(std::int32_t band, bool on)
{
    const float value = on ? static_cast<float>(band) : 0.0f;
    // The look at the switch and the act are one step against an allocation switching it.
    std::lock_guard lock(settingMutex);
    soloMode.store(value, std::memory_order_relaxed);
    if (renderingActive.load(std::memory_order_acquire))
        pending.mark(kSoloPendingBit);
    else
        zelk.fSoloMode = value;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getSoloMode() const { return soloMode.load(std::memory_order_relaxed); }

// ---- render -----------------------------------------------------------------------------------

void Orv_Zelk_Pro_Extension_DSPKernel::setBuffers(platform::AudioBufferList* in, platform::AudioBufferList* out,
                                                  std::int32_t outputNumber)
{
    inBufferListPtr = in;
    outBufferListPtr = out;
    currentOutputNumber = outputNumber;
}

void Orv_Zelk_Pro_Extension_DSPKernel::process(std::uint32_t frameCount, std::uint32_t bufferOffset)
{
    applyPending();
    if (inBufferListPtr == nullptr || outBufferListPtr == nullptr || frameCount == 0)
        return;
    const std::uint32_t n = std::min(frameCount, DSPKernel::kMaxSliceFrames);

    // A list with fewer buffers than channels gets only the channels it has.
    const std::uint32_t channels = std::min({std::uint32_t(std::max(numChannels, 0)),
                                             inBufferListPtr->mNumberBuffers, outBufferListPtr->mNumberBuffers});
    for (std::uint32_t c = 0; c < channels; ++c) {
        const auto* in = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData);
        auto* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData);
        if (in == nullptr || out == nullptr)
            return;
        if (in + bufferOffset != out + bufferOffset)
            std::memcpy(out + bufferOffset, in + bufferOffset, n * sizeof(float));
    }
    if (bBypass.load(std::memory_order_relaxed) || numChannels != 2 || channels != 2)
        return;

    float* L = static_cast<float*>(outBufferListPtr->mBuffers[0].mData) + bufferOffset;
    float* R = static_cast<float*>(outBufferListPtr->mBuffers[1].mData) + bufferOffset;
    // A NaN or infinite input sample would stay in the filters for ever, and one far too large
    // to be audio for seconds: neither gets in.
    SignalPathRecovery::replaceNonAudio(L, n);
    SignalPathRecovery::replaceNonAudio(R, n);
    if (!isSwitchOn(kBypass)) {
        std::memcpy(bufferL, L, n * sizeof(float));
        std::memcpy(bufferR, R, n * sizeof(float));
        zelk.processBuffer(L, R, static_cast<std::int32_t>(n));
        if (isSwitchOn(kAudition)) {
            for (std::uint32_t i = 0; i < n; ++i) {
                L[i] -= bufferL[i];
                R[i] -= bufferR[i];
            }
        }
        recoverBadChannels(L, R, n);
        publishMeters();
    }
    if (isSwitchOn(kFreqsOffOn))
        analyzer.process(L, R, static_cast<int>(n));
}

void Orv_Zelk_Pro_Extension_DSPKernel::recoverBadChannels(float* L, float* R, std::uint32_t n)
{
    // Loud input below the input's limit can still drive a filter or a band's gain past it.
    // Such a slice is lost on that channel, but the next one plays again, without waiting for a
    // reset, and the final limiter never sees the sample.
    float* channel[2] = {L, R};
    for (int c = 0; c < 2; ++c) {
        const bool badOutput = SignalPathRecovery::replaceNonAudio(channel[c], n);
        if (badOutput || !SignalPathRecovery::channelStateIsFinite(zelk, c))
            SignalPathRecovery::clearChannelState(zelk, c);
    }
}

void Orv_Zelk_Pro_Extension_DSPKernel::process2(std::uint32_t, std::uint32_t)
{
    // Renders nothing.
}

void Orv_Zelk_Pro_Extension_DSPKernel::handleMIDIEvent(const platform::AUMIDIEvent& event)
{
    if (event.length > 0) {
        switch (event.data[0]) {
        case 0xF8: // timing clock
        case 0xFA: // start
        case 0xFB: // continue
        case 0xFC: // stop
        case 0xFF: // system reset
            return;
        default:
            break;
        }
    }
    if (midiOut && midiThru) {
        // The event carries at most its three data bytes, whatever its length field claims; a
        // receiver reads as many bytes as it is told.
        const auto held = std::min<platform::NSInteger>(event.length, sizeof event.data);
        midiOut(event.eventSampleTime, 0, held, event.data);
    }
}

// ---- published values -------------------------------------------------------------------------

void Orv_Zelk_Pro_Extension_DSPKernel::publishMeters()
{
    for (int band = 1; band <= kBandCount; ++band) {
        const MultiBandCompander::Band fields = zelk.band(band);
        const Compander2& bandCompanderRef = fields.compander;
        const Follower* followers = fields.meters;
        BandMeters& published = meters[band - 1];
        for (int c = 0; c < 2; ++c) {
            published.dynamics[c].store(bandCompanderRef.factor[c], std::memory_order_relaxed);
            published.output[c].store(2.0f * followers[c].getPeakLimited(), std::memory_order_relaxed);
        }
    }
    peakInput.store(compander.inputFollower.getPeak(), std::memory_order_relaxed);
    peakOutput.store(compander.outputFollower.getPeak(), std::memory_order_relaxed);
}

// ---- queries ----------------------------------------------------------------------------------

std::uint32_t Orv_Zelk_Pro_Extension_DSPKernel::getMaximumFramesToRender() const
{
    return maxFrames.load(std::memory_order_relaxed);
}

void Orv_Zelk_Pro_Extension_DSPKernel::setMaximumFramesToRender(std::uint32_t frames)
{
    maxFrames.store(frames, std::memory_order_relaxed);
}

bool Orv_Zelk_Pro_Extension_DSPKernel::getBypassed() const { return bBypass.load(std::memory_order_relaxed); }
void Orv_Zelk_Pro_Extension_DSPKernel::setBypassed(bool bypassed) { bBypass.store(bypassed, std::memory_order_relaxed); }

const float* Orv_Zelk_Pro_Extension_DSPKernel::getMagnitudes()
{
    const AnalysisTripleBuffer::Frame* frame = analyzer.latestSpectrum();
    return frame ? frame->magnitudes.data() : silentSpectrum;
}

const float* Orv_Zelk_Pro_Extension_DSPKernel::getMagnitudesScaled(std::int32_t count, float scaling)
{
    const std::int32_t n = std::clamp(count, 1, kDisplayArraySize);
    std::fill_n(scaled_magnitudes, n, 0.0f);
    std::fill_n(scaled_frequencies, n, 0.0f);
    const AnalysisTripleBuffer::Frame* frame = analyzer.latestSpectrum();
    if (frame != nullptr) {
        const float* magnitude = frame->magnitudesNormalized.data();
        const float* frequency = frame->frequencies.data();
        const std::int32_t bins = std::min(scaledSpectrumBins(), frame->bins);
        const float fq = fSamplerate.load(std::memory_order_relaxed) / 4.0f;
        const float s = std::clamp(scaling, 0.0f, 1.0f);
        for (std::int32_t i = 0; i < bins; ++i) {
            float pos = frequency[i] / fq;
            pos = pos > 0.0f ? std::min(pos, 1.0f) : 0.0f; // also catches NaN
            const float place = s == 0.0f ? pos : Modulator::getValueFrequencyScaledInv(pos) * s + pos * (1.0f - s);
            const auto k = std::clamp(static_cast<std::int32_t>(place * static_cast<float>(n - 1)), 0, n - 1);
            scaled_magnitudes[k] += magnitude[i];
            scaled_frequencies[k] += frequency[i];
            scaled_frequencies[k] *= 0.5f;
        }
    }
    for (std::int32_t k = 0; k < n; ++k)
        scaled_magnitudes[k] = std::sqrt(scaled_magnitudes[k]);
    return scaled_magnitudes;
}

const float* Orv_Zelk_Pro_Extension_DSPKernel::getFrequencyScale() const
{
    return zelk.bands.lpf[0].getFrequencyScale();
}

float Orv_Zelk_Pro_Extension_DSPKernel::getFrequency(std::int32_t n) const
{
    if (n >= 1 && n <= 4)
        return SVFilter4Pole1::frequencyOfCutoff(splitPoints.shown()[std::size_t(n - 1)]);
    if (n == 5)
        return getSamplerate() * 0.5f;
    return 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getSplitPoint(std::int32_t n) const
{
    return n >= 1 && n <= 4 ? splitPoints.shown()[std::size_t(n - 1)] : 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getDynamicsValue1(std::int32_t band) const
{
    return isBand(band) ? meters[band - 1].dynamics[0].load(std::memory_order_relaxed) : 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getDynamicsValue2(std::int32_t band) const
{
    return isBand(band) ? meters[band - 1].dynamics[1].load(std::memory_order_relaxed) : 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getOutputValue1(std::int32_t band) const
{
    return isBand(band) ? meters[band - 1].output[0].load(std::memory_order_relaxed) : 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getOutputValue2(std::int32_t band) const
{
    return isBand(band) ? meters[band - 1].output[1].load(std::memory_order_relaxed) : 0.0f;
}

float Orv_Zelk_Pro_Extension_DSPKernel::getPeakInput() const { return peakInput.load(std::memory_order_relaxed); }
float Orv_Zelk_Pro_Extension_DSPKernel::getPeakOutput() const { return peakOutput.load(std::memory_order_relaxed); }

void Orv_Zelk_Pro_Extension_DSPKernel::flushParameterLog() { parameterLog.drain(); }

std::uint64_t Orv_Zelk_Pro_Extension_DSPKernel::droppedParameterLogLines() const
{
    return parameterLog.droppedCount();
}
