/*
 * Derives a tube stage's coefficients from drive, blend and sample rate. Each setter clamps and
 * maps its value, then updateParameters recomputes only when the derived pair differs from the
 * remembered one, which the forced values and init() set apart.
 */
#include "src/audio/Tube1.h"

#include <cmath>

namespace {
float clampUnit(float value)
{
    return value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
}

// Values no derived drive or blend can take, so that the next update computes.
constexpr float kForceDrive = -1.0f;
constexpr float kForceBlend = -11.0f;
} // namespace

Tube1::Tube1()
    : fDrive(0.1f)
    , fBlend(1.0f)
    , fMix(1.0f)
    , fSamplerate(48000.0f)
    , _drive(1.09f)
    , _blend(10.0f)
    , prev_drive(kForceDrive)
    , prev_blend(kForceBlend)
    , prev_med(0.0f)
    , prev_out(0.0f)
    , pwrq(0.0f), kpa(0.0f), kpb(0.0f), kna(0.0f), knb(0.0f), ap(0.0f), an(0.0f), srct(0.0f)
{
    setSamplerate(48000.0f);
    setDrive(0.1f);
    setBlend(1.0f);
    // init() runs last, so a new stage holds zeroed coefficients until the next setter recomputes
    // them.
    init();
}

void Tube1::setDrive(float drive)
{
    fDrive = clampUnit(drive);
    _drive = fDrive * 9.9f + 0.1f;
    updateParameters();
}

void Tube1::setBlend(float blend)
{
    fBlend = clampUnit(blend);
    _blend = (fBlend * 2.0f - 1.0f) * 10.0f;
    updateParameters();
}

void Tube1::setSamplerate(float rate)
{
    fSamplerate = rate;
    updateParameters();
}

void Tube1::init()
{
    prev_med = prev_out = 0.0f;
    pwrq = kpa = kpb = kna = knb = ap = an = srct = 0.0f;
    prev_drive = kForceDrive;
    prev_blend = kForceBlend;
    fDrive = 0.1f;
    fBlend = 1.0f;
    fMix = 1.0f;
}

void Tube1::reset() {}

float Tube1::D(float x)
{
    if (x > 1e-9f)
        return std::sqrt(x);
    if (x < -1e-9f)
        return std::sqrt(-x);
    return 0.0f;
}

void Tube1::updateParameters()
{
    if (_drive == prev_drive && _blend == prev_blend)
        return;
    // With _drive in 0.1 … 10 and _blend in −10 … 10, t lies in 1.2 … 120 and 10.5 − _blend in 0.5
    // … 20.5, never 0. The defaults give t = 12/1.09 ≈ 11.01 and g ≈ 22.02·780/33 ≈ 520.
    const float t = 12.0f / _drive;
    const float g = ((t / (10.5f - _blend)) * 780.0f) / 33.0f;
    kpa = D(2.0f * t * t - 1.0f) + 1.0f;
    kpb = (2.0f - kpa) / 2.0f;
    ap = (t * t - kpa + 1.0f) / 2.0f;
    // The argument 2√(2t²−1) − 2t² is negative for every t in range (about −0.14 at t = 1.2), so
    // D's mirroring is what gives q a real value.
    const float q = kpa / D(2.0f * D(2.0f * t * t - 1.0f) - 2.0f * t * t);
    srct = (0.1f * fSamplerate) / (0.1f * fSamplerate + 1.0f);
    const float m = q * q + 1.0f;
    knb = -g / D(m);
    kna = 2.0f * q * g / D(m);
    an = g * g / m;
    pwrq = 2.0f / (2.0f * knb + D(2.0f * kna + 4.0f * an - 1.0f) + 1.0f);
    prev_drive = _drive;
    prev_blend = _blend;
}
