#pragma once
// The engine layer throws the audio-unit layer's exception: one type carries every NSError, so a
// caller catches one thing whichever layer failed. The old name stays for code written against it.

#include "platform/audiounit/AudioUnitTypes.h"

namespace platform {

using AVAudioError = NSErrorException;

} // namespace platform
