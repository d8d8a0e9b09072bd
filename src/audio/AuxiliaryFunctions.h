#pragma once
// The two numeric helpers of the signal path.

// The absolute value: −x for x < 0, else x (so −0 stays −0 and NaN stays NaN). The envelope
// follower calls it on every sample. [any thread]
inline float getAbsVal(float x)
{
    return x < 0 ? -x : x;
}

// Rounds half up for positive values by adding 0.5 and truncating toward zero, so round1(2.5) is 3
// and round1(−0.7) is 0. Values beyond the int range saturate; NaN gives 0. [any thread]
int round1(float x);
