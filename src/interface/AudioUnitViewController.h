#pragma once
// The plug-in's principal object: the audio-unit factory hosts ask for the unit, and the view
// controller of the editor built around it. The registry makes one per instantiation; it lives as
// long as the unit it made, and a host embeds its view().

#include "platform/audiounit/AUAudioUnitFactory.h"
#include "platform/uikit/UIViewController.h"

#include <memory>

class Orv_Zelk_Pro_Extension_AudioUnit;

class AudioUnitViewController : public platform::UIViewController, public platform::AUAudioUnitFactory {
public:
    // [any thread] (the registry makes it on its worker thread; the base moves it to the main thread)
    AudioUnitViewController() = default;
    ~AudioUnitViewController() override = default;

    // Creates the unit for `componentDescription` with an empty option set and keeps it; throws
    // the unit's error unchanged. [the thread the host asks on]
    std::shared_ptr<platform::AUAudioUnit> createAudioUnit(
        const platform::AudioComponentDescription& componentDescription) override;

    // The editor, a widget a host embeds; built on first use. [main thread]
    QWidget* view() override { return UIViewController::view(); }

    // The unit made by the factory; storing one schedules the editor's wiring on the main queue.
    // [any thread; read on the main thread]
    const std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit>& audioUnit() const { return audioUnit_; }
    void setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit);

    // True while a touch holds a control of the editor panel: the panel then stays where it is
    // instead of following a pan. The control surface sets and clears it. [main thread]
    bool touchesLocked = false;

private:
    // Links the editor to the unit, once its views exist. [main thread]
    void wireAudioUnit();

    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit_;
};
