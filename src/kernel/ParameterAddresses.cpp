#include "src/kernel/ParameterAddresses.h"

#include "src/audio/BandSplitFilter5.h"

#include <algorithm>
#include <cmath>

std::optional<float> heldParameterValue(std::uint64_t address, float value)
{
    if (!isParameterAddress(address) || !std::isfinite(value))
        return std::nullopt;
    // A split point outside 0 … 1 is no nearer value to hold: the crossover ignores it.
    if (address >= kFrequency1 && address <= kFrequency4 && !BandSplitFilter5::isSplitPoint(value))
        return std::nullopt;
    const ParameterRange range = parameterRange(address);
    return std::clamp(value, range.minValue, range.maxValue);
}
