#pragma once
// The output a program that plays sound runs its engine on: the sound device through PortAudio, or
// the device-free output ORV_AUDIO_OUTPUT names. Only such programs link this library, so PortAudio
// and the sound systems behind it (ALSA, JACK, PulseAudio) stay out of plug-ins and render-only
// programs.

#include "platform/avfaudio/AudioOutput.h"

#include <memory>

namespace platform {

// A new, stopped output of the given kind: Device → PortAudioOutput on the default device, the
// others as makeDeviceFreeAudioOutput() makes them. [main thread]
std::unique_ptr<AudioOutput> makeAudioOutput(AudioOutputKind kind);

} // namespace platform
