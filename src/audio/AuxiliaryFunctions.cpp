/*
 * Rounds a float to int by adding 0.5 and truncating with saturation.
 */
#include "src/audio/AuxiliaryFunctions.h"

#include "src/audio/SaturatingTruncate.h"

#include <cstdint>

int round1(float x)
{
    return saturatingTruncate<std::int32_t>(x + 0.5f);
}
