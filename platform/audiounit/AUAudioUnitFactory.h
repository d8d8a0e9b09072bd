#pragma once
// The audio-unit factory: the interface of an extension's principal object, through which the
// registry has the extension create its audio unit.
//
// An extension bundle names, in its Info.plist, a shared library and an entry point with the
// signature of AUExtensionEntryPoint. The registry loads the library once per process (and never
// unloads it), calls the entry point once per instantiation on its worker thread, and keeps the
// principal object it returns as long as the unit it made: the host's last reference to the unit
// releases both, the principal first, on the main thread.

#include "platform/audiounit/AudioUnitTypes.h"

#include <memory>

class QWidget;

namespace platform {

class AUAudioUnit;

class AUAudioUnitFactory {
public:
    // Defined in the library, so host and plug-in share one identity of the type. [main thread]
    virtual ~AUAudioUnitFactory();
    // Creates the audio unit for `componentDescription`; throws NSErrorException when it cannot.
    // [the registry's worker thread, or any host thread]
    virtual std::shared_ptr<AUAudioUnit> createAudioUnit(const AudioComponentDescription& componentDescription) = 0;

    // The extension's editor: a widget a host can embed, built on first use; null for an extension
    // without one. The principal object owns it. [main thread]
    virtual QWidget* view() { return nullptr; }
};

// extern "C" platform::AUAudioUnitFactory* <EntryPoint>(); the caller owns the returned object and
// deletes it on the main thread.
using AUExtensionEntryPoint = AUAudioUnitFactory* (*)();

} // namespace platform
