/*
 * Steps a float linearly toward a destination by one fixed increment per getValue call, and snaps
 * exactly onto the destination when a step would reach or pass it.
 */
#include "src/audio/Interpolator2.h"

#include "src/audio/AuxiliaryFunctions.h"

#include <cmath>

Interpolator2::Interpolator2()
    : destinationValue(0.0f)
    , currentValue(0.0f)
    , increase(0.0f)
    , time(1024)
    , delay(0)
{
    setInitialValue(0.5f);
}

void Interpolator2::setInitialValue(float value)
{
    currentValue = value;
    destinationValue = value;
}

void Interpolator2::setDestinationValue(float value, long steps)
{
    if (value == destinationValue)
        return;
    time = steps < 1 ? 1 : steps;
    destinationValue = value;
    increase = destinationValue - currentValue;
    // A gap under 0.0001 is taken at once; otherwise it is split evenly, e.g. 0.5 to 0.9 over 4
    // steps gives 0.1 per call.
    if (getAbsVal(increase) >= 0.0001f) {
        increase /= static_cast<float>(time);
    } else {
        currentValue = destinationValue;
        increase = 0.0f;
    }
    // A subnormal step, a tiny gap spread over very many steps, is set to 0, so the value stays
    // where it is.
    if (std::fpclassify(increase) == FP_SUBNORMAL)
        increase = 0.0f;
}

float Interpolator2::getValue()
{
    // Each call while delay is at least 1 uses up one count of the wait and holds the value.
    if (delay >= 1) {
        --delay;
        return currentValue;
    }
    if (increase == 0.0f)
        return currentValue;
    currentValue += increase;
    // The direction of the step picks the test, so passing the destination from either side snaps
    // to it and ends the glide.
    const bool arrived = increase > 0.0f ? currentValue >= destinationValue : currentValue <= destinationValue;
    if (arrived) {
        currentValue = destinationValue;
        increase = 0.0f;
    }
    return currentValue;
}
