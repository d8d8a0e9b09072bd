#pragma once
// A value that glides linearly to a destination over a number of steps, one step per getValue.

#include <cstdint>

class Interpolator2 {
public:
    Interpolator2();

    // Jumps to `value` with no glide. [any thread]
    void setInitialValue(float value);
    // Starts a glide to `value` over `steps` calls (at least 1); a destination less than 0.0001
    // away is taken at once. Nothing happens when `value` is already the destination.
    // [any thread]
    void setDestinationValue(float value, long steps);
    // One glide step; returns the current value. [any thread]
    float getValue();

    float destinationValue;
    float currentValue;
    float increase;     // step per getValue; 0 when not gliding
    std::int64_t time;  // steps of the current glide
    std::int64_t delay; // calls to wait before gliding
};
