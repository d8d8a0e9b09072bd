// The plug-in library's entry point, named in the bundle's Info.plist: the component registry calls
// it once per instantiation to get the principal object, the audio-unit factory.

#include "src/interface/AudioUnitViewController.h"

extern "C" __attribute__((visibility("default"))) platform::AUAudioUnitFactory* OrvZelkProExtensionPrincipal()
{
    // Hosts keep the principal object for as long as the plug-in is loaded.
    return new AudioUnitViewController();
}
