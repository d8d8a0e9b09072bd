/*
 * Runs a decaying kick on its own timer: start() arms it, each animate() scales the step by the
 * intensity and adds it to the value, bouncing at the bounds when enabled, until the step falls
 * below the threshold and the Impulse reports the end, stops and resets.
 */
#include "src/common/Impulse.h"

#include <cmath>

Impulse::Impulse()
{
    reset();
}

Impulse::Impulse(std::int64_t frames, float amount, float interval, float intensity) : Impulse()
{
    setup(frames, amount, interval, intensity);
}

Impulse::~Impulse()
{
    // A timer outliving its Impulse would call into freed memory.
    if (_timer)
        _timer->invalidate();
}

void Impulse::setup(std::int64_t frames, float amount, float interval, float intensity)
{
    _frames = frames;
    _step = 0;
    if (_frames < 0)
        _frames = 0;
    _source = amount;
    _amount = amount;
    _intensity = intensity;
    _interval = interval;
}

void Impulse::setMinMax(bool enabled, float min, float max)
{
    _collision = enabled;
    _minVal = min;
    _maxVal = max;
}

void Impulse::start()
{
    startAnimationTimer(_timer, *this, static_cast<double>(_interval));
}

void Impulse::stop()
{
    // The timer's block may hold the last reference to this Impulse.
    const auto keepAlive = stopAnimationTimer(_timer, *this);
    reset();
}

void Impulse::animate()
{
    // Example: with amount 1 and intensity 0.75, 24 ticks step the value, and the 25th finds about
    // 0.00075 and ends.
    _amount = _amount * _intensity;
    if (std::fabs(_amount) >= _threshold) {
        _step = _step + 1;
        _value = _value + _amount;
        if (_collision && (_value <= _minVal || _value >= _maxVal)) {
            // Reversing the step and adding it again puts the value back where it was before this
            // tick.
            _amount = -_amount;
            _value = _value + _amount;
            if (onCollision)
                onCollision(*this);
        }
        if (onAnimation)
            onAnimation(*this);
        return;
    }
    _amount = 0;
    if (onFinished)
        onFinished(*this);
    stop();
}

void Impulse::reset()
{
    _frames = -1;
    _step = 0;
    _amount = 0;
    _value = 0;
}
