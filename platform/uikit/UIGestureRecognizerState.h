#pragma once
// The states a gesture recogniser passes through, with the platform's raw values.

namespace platform {

enum class UIGestureRecognizerState : int {
    possible = 0,
    began = 1,
    changed = 2,
    ended = 3, // also "recognized" for discrete gestures such as taps
    cancelled = 4,
    failed = 5,
};

} // namespace platform
