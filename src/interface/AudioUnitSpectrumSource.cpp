/*
 * Answers the spectrum's questions from the view controller's current unit, found again through
 * the referenced pointer on each call. It answers null or 0 while the controller or its unit is
 * missing. The soloed band comes only from the soloBand hook.
 */
#include "src/interface/AudioUnitSpectrumSource.h"

#include "src/interface/AudioUnitViewController.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

// Binds to the caller's pointer variable, which must outlive this source; a controller assigned to
// it later is picked up.
AudioUnitSpectrumSource::AudioUnitSpectrumSource(AudioUnitViewController* const& viewController)
    : viewController_(viewController)
{
}

Orv_Zelk_Pro_Extension_AudioUnit* AudioUnitSpectrumSource::unit() const
{
    return viewController_ != nullptr ? viewController_->audioUnit().get() : nullptr;
}

bool AudioUnitSpectrumSource::hasAudioUnit()
{
    return unit() != nullptr;
}

const float* AudioUnitSpectrumSource::getMagnitudes()
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getMagnitudes() : nullptr;
}

const float* AudioUnitSpectrumSource::getFrequencyScale()
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getFrequencyScale() : nullptr;
}

float AudioUnitSpectrumSource::getParameter(std::int32_t address)
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getParameter(address) : 0.0f;
}

std::int64_t AudioUnitSpectrumSource::getSolo()
{
    // Unlike the analysis source, the controller is never asked here: with no hook set, no band is
    // soloed.
    return soloBand ? soloBand() : 0;
}
