// The plug-in library's entry point, named in the bundle's Info.plist: the component registry calls
// it once per instantiation to get the principal object, the audio-unit factory and editor.

#include "src/interface/AudioUnitViewController.h"

extern "C" __attribute__((visibility("default"))) platform::AUAudioUnitFactory* OrvZelkProExtensionPrincipal()
{
    // The registry owns the object and releases it, on the main thread, with the unit it makes.
    return new AudioUnitViewController();
}
