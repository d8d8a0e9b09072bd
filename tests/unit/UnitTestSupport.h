#pragma once
// Shared pieces of the audio-unit tests: a unit made as a host makes it, and stereo rendering
// through its render block.

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/audiounit/AudioBufferList.h"
#include "tests/support/StereoSignal.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::test {

inline platform::AudioComponentDescription orvZelkProDescription()
{
    return {platform::fourCC("aumf"), platform::fourCC("ovVl"), platform::fourCC("LMBX"), 0, 0};
}

inline std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> makeUnit()
{
    return std::make_unique<Orv_Zelk_Pro_Extension_AudioUnit>(orvZelkProDescription());
}

// Renders `input` in blocks of `blockFrames` through `block`, pulling from `input`; returns the
// output. `status` gets the last non-zero status, if any.
inline StereoSignal renderThrough(const platform::AUInternalRenderBlock& block, const StereoSignal& input,
                                  platform::AUAudioFrameCount blockFrames, platform::AUAudioUnitStatus* status = nullptr,
                                  const platform::AURenderEvent* events = nullptr)
{
    StereoSignal output{std::vector<float>(input.frames()), std::vector<float>(input.frames())};
    std::size_t offset = 0;
    double sampleTime = 0;
    while (offset < input.frames()) {
        const auto frames = platform::AUAudioFrameCount(std::min<std::size_t>(blockFrames, input.frames() - offset));
        PullFromSource feed(input.left.data() + offset, input.right.data() + offset);
        const platform::AURenderPullInputBlock pull = feed.block();
        platform::StereoAudioBufferList out;
        platform::setStereoBuffers(out, output.left.data() + offset, output.right.data() + offset, frames);
        platform::AudioTimeStamp stamp;
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = platform::kAudioTimeStampSampleTimeValid;
        platform::AudioUnitRenderActionFlags flags = 0;
        const auto result = block(&flags, &stamp, frames, 0, out.list(), offset == 0 ? events : nullptr, pull);
        if (result != 0 && status)
            *status = result;
        offset += frames;
        sampleTime += frames;
    }
    return output;
}

// A unit with its output bus at `rate`, allocated for blocks of `maxFrames`.
inline std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> makeAllocatedUnit(double rate = 48000.0,
                                                                           platform::AUAudioFrameCount maxFrames = 512)
{
    auto unit = makeUnit();
    unit->setMaximumFramesToRender(maxFrames);
    unit->outputBusses()[0].setFormat(platform::AVAudioFormat(rate, 2));
    unit->allocateRenderResources();
    return unit;
}

} // namespace orv::test
