#pragma once
// The plug-in's principal object: the audio-unit factory hosts ask for the unit, and the owner of
// the unit and of the editor built around it.

#include "platform/audiounit/AUAudioUnitFactory.h"

#include <memory>

class Orv_Zelk_Pro_Extension_AudioUnit;

class AudioUnitViewController : public platform::AUAudioUnitFactory {
public:
    AudioUnitViewController() = default;
    ~AudioUnitViewController() override = default;

    // Creates the unit for `componentDescription` with an empty option set and keeps it; throws
    // the unit's error unchanged. [the thread the host asks on]
    std::shared_ptr<platform::AUAudioUnit> createAudioUnit(
        const platform::AudioComponentDescription& componentDescription) override;

    // The unit made by the factory; storing one schedules the editor's wiring on the main queue.
    // [any thread; read on the main thread]
    const std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit>& audioUnit() const { return audioUnit_; }
    void setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit);

    // True while a touch holds a control of the editor panel: the panel then stays where it is
    // instead of following a pan. The control surface sets and clears it. [main thread]
    bool touchesLocked = false;

    // Whether the editor's views exist yet. [main thread]
    virtual bool isViewLoaded() const { return false; }

private:
    // Links the editor to the unit, once its views exist. [main thread]
    void wireAudioUnit();

    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit_;
};
