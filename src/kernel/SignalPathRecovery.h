#pragma once
// Keeps bad audio from living on in the five-band stage. Hosts hand over whatever they have: a
// NaN or infinite sample, or a burst of huge values that overflows a filter, would otherwise stay
// in the filters' and followers' state and make that channel NaN until the next reset; a finite
// sample far too large to be audio (1e30, say) rings in the filters and holds the final limiter's
// detector down for many seconds. The kernel calls these once per slice: the input is cleaned
// before it reaches the stage, and a channel whose output is no audio or whose state is no longer
// finite gets its output samples cleaned and its state emptied, so it plays again from the next
// slice on, and the final limiter after it never sees such a sample (in the host's bypass, where
// the kernel only copies, the unit cleans the limiter's input the same way). Settings (cutoffs,
// times, thresholds) are never touched, and a clean channel is left alone.
//
// Threads: the render thread (or while no render call runs); nothing allocates.

#include "src/audio/MultiBandCompander.h"

#include <cstdint>

namespace SignalPathRecovery {

// The smallest magnitude that is no audio: 2^20, about 120 dB above full scale. Real signals stay
// far below it, even a loud upstream unit's floating-point output well above 0 dBFS (a chain runs
// some tens of dB hot at most); above it lies nothing but faults (uninitialised memory, a
// diverging filter upstream). Yet it is low enough that what gets through leaves no lasting
// trace: the final limiter's held peak is back under full scale within 0.06 s · ln 2^20 ≈ 0.8 s
// (its longest decay time), and at 44.1 or 48 kHz a second after a sample just below it the
// bands' output is within −120 dB of what the signal without it gives. (The bands' followers
// count their times in samples, so at the lowest rates such a sample, like any loud transient,
// takes some seconds to be released.) A power of two, so that the check is one exponent compare.
inline constexpr float kNoAudioMagnitude = 1048576.0f;

// Replaces every sample of x[0 … n) that is no audio (NaN, infinite, or of magnitude
// kNoAudioMagnitude or more) by 0; true when one was found. [render thread]
bool replaceNonAudio(float* x, std::uint32_t n) noexcept;

// True when every filter, compander and meter follower of channel c (0 or 1) holds finite state.
// [render thread]
bool channelStateIsFinite(const MultiBandCompander& stage, int c) noexcept;

// Empties the state of channel c: its crossover filters (cutoffs kept), the band companders'
// followers of that channel (gain factor back to 1) and its band meters. [render thread]
void clearChannelState(MultiBandCompander& stage, int c) noexcept;

} // namespace SignalPathRecovery
