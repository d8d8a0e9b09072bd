/*
 * Answers the spectrum's questions from whatever unit the editor controller holds at the moment of
 * each call, found again through the referenced pointer every time. It follows a controller that
 * is set or cleared later. Each getter answers null or 0 when the controller or its unit is
 * missing.
 */
#include "src/interface/AudioUnitAnalysisSource.h"

#include "src/interface/EditorControllerLink.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

// Keeps a reference to the caller's pointer, not a copy of it, so later changes to that pointer
// are seen here.
AudioUnitAnalysisSource::AudioUnitAnalysisSource(EditorControllerLink* const& viewController)
    : viewController_(viewController)
{
}

Orv_Zelk_Pro_Extension_AudioUnit* AudioUnitAnalysisSource::unit() const
{
    return viewController_ != nullptr ? viewController_->audioUnit().get() : nullptr;
}

bool AudioUnitAnalysisSource::hasAudioUnit()
{
    return unit() != nullptr;
}

const float* AudioUnitAnalysisSource::getMagnitudes()
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getMagnitudes() : nullptr;
}

const float* AudioUnitAnalysisSource::getFrequencyScale()
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getFrequencyScale() : nullptr;
}

float AudioUnitAnalysisSource::getParameter(std::int32_t address)
{
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit = unit();
    return audioUnit != nullptr ? audioUnit->getParameter(address) : 0.0f;
}

std::int64_t AudioUnitAnalysisSource::getSolo()
{
    // The hook overrides the controller; with neither, 0 means no band is soloed.
    if (soloBand)
        return soloBand();
    return viewController_ != nullptr ? viewController_->soloedBand() : 0;
}
