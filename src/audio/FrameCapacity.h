#pragma once
// The most frames one slice of the signal path carries. The fixed work buffers of the engine hold
// this many frames; the kernel cuts every render call into slices no longer, and a unit's largest
// render call defaults to it. The copies elsewhere are tied to it by static_asserts in the kernel.

#include <cstdint>

inline constexpr std::uint32_t kSliceFrameCapacity = 4096;
