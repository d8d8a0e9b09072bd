#include "src/interface/AudioUnitViewController.h"

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

std::shared_ptr<platform::AUAudioUnit>
AudioUnitViewController::createAudioUnit(const platform::AudioComponentDescription& componentDescription)
{
    setAudioUnit(std::make_shared<Orv_Zelk_Pro_Extension_AudioUnit>(componentDescription,
                                                                     platform::kAudioComponentInstantiation_None));
    return audioUnit_;
}

void AudioUnitViewController::setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit)
{
    audioUnit_ = std::move(unit);
    platform::print("AU Diagnostics: AUAudioUnit::didSet()");
    // The registry releases the principal object through the main queue, after this step.
    platform::MainQueue::async([this] { wireAudioUnit(); });
}

void AudioUnitViewController::wireAudioUnit()
{
    if (!isViewLoaded()) {
        platform::print("AU Diagnostics: WARNING: Plugin view is not loaded.");
        return;
    }
    platform::print("AU Diagnostics: We are about to connect the audio unit to its view controller.");
}
