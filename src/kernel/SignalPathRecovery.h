#pragma once
// Keeps bad audio from living on in the five-band stage. Hosts hand over whatever they have: a
// NaN or infinite sample, or a burst of huge values that overflows a filter, would otherwise stay
// in the filters' and followers' state and make that channel NaN until the next reset. The kernel
// calls these once per slice: the input is cleaned before it reaches the stage, and a channel whose
// output or state is no longer finite gets its output samples cleaned and its state emptied, so it
// plays again from the next slice on. Settings (cutoffs, times, thresholds) are never touched, and a
// clean channel is left alone.
//
// Threads: the render thread (or while no render call runs); nothing allocates.

#include "src/audio/MultiBandCompander.h"

#include <cstdint>

namespace SignalPathRecovery {

// Replaces every NaN or infinite sample of x[0 … n) by 0; true when one was found. [render thread]
bool replaceNonFinite(float* x, std::uint32_t n) noexcept;

// True when every filter, compander and meter follower of channel c (0 or 1) holds finite state.
// [render thread]
bool channelStateIsFinite(const MultiBandCompander& stage, int c) noexcept;

// Empties the state of channel c: its crossover filters (cutoffs kept), the band companders'
// followers of that channel (gain factor back to 1) and its band meters. [render thread]
void clearChannelState(MultiBandCompander& stage, int c) noexcept;

} // namespace SignalPathRecovery
