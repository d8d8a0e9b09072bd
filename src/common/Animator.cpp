/*
 * Runs an Animator: setup() fills the ends, amount and frame count, animate() advances one step
 * through the curve that setType() chose, and start() and stop() attach and release a repeating
 * AnimationTimer through the shared helpers. The curve bodies are in AnimatorCurves.cpp, and an
 * atomic counter tracks live instances.
 */
#include "src/common/Animator.h"

#include <array>

// Atomic so classCount() may be read from any thread.
std::atomic<std::int64_t> Animator::classCount_{0};

Animator::Animator()
{
    // Every constructor reaches this one by delegation, so each decrement in the destructor is
    // matched by an increment here.
    ++classCount_;
    _action = &Animator::easeNone;
}

Animator::Animator(float sourceValue, float destinationValue, std::int64_t frames, float interval, EnumEasing type)
    : Animator()
{
    setup(sourceValue, destinationValue, frames, interval, type);
}

Animator::~Animator()
{
    // A timer outliving its Animator would call into freed memory.
    if (_timer)
        _timer->invalidate();
    --classCount_;
}

Animator::Curve Animator::curve(EnumEasing type)
{
    // Each entry's position is the raw enum value that selects it, so this order must follow the
    // enum's.
    static constexpr std::array<Curve, 41> curves = {
        &Animator::easeNone,
        &Animator::easeInQuad, &Animator::easeOutQuad, &Animator::easeInOutQuad, &Animator::easeOutInQuad,
        &Animator::easeInCubic, &Animator::easeOutCubic, &Animator::easeInOutCubic, &Animator::easeOutInCubic,
        &Animator::easeInQuart, &Animator::easeOutQuart, &Animator::easeInOutQuart, &Animator::easeOutInQuart,
        &Animator::easeInQuint, &Animator::easeOutQuint, &Animator::easeInOutQuint, &Animator::easeOutInQuint,
        &Animator::easeInSine, &Animator::easeOutSine, &Animator::easeInOutSine, &Animator::easeOutInSine,
        &Animator::easeInExpo, &Animator::easeOutExpo, &Animator::easeInOutExpo, &Animator::easeOutInExpo,
        &Animator::easeInCirc, &Animator::easeOutCirc, &Animator::easeInOutCirc, &Animator::easeOutInCirc,
        &Animator::easeInElastic, &Animator::easeOutElastic, &Animator::easeInOutElastic, &Animator::easeOutInElastic,
        &Animator::easeInBack, &Animator::easeOutBack, &Animator::easeInOutBack, &Animator::easeOutInBack,
        &Animator::easeInBounce, &Animator::easeOutBounce, &Animator::easeInOutBounce, &Animator::easeOutInBounce,
    };
    const auto index = static_cast<std::size_t>(rawValue(type));
    return index < curves.size() ? curves[index] : &Animator::easeNone;
}

void Animator::setup(float source, float destination, std::int64_t frames, float interval, EnumEasing type)
{
    _source = source;
    _destination = destination;
    _value = _source;
    _amount = _destination - _source;
    _frames = frames;
    _frameCount = _frames;
    _step = 0;
    _interval = interval;
    setType(type);
    // Zero frames send the first animate() straight to the end branch, so no curve is called with
    // a zero frame count.
    if (_frames < 0)
        _frames = 0;
    if (_amount == 0)
        _frames = 0;
}

void Animator::reverse()
{
    setup(_destination, _source, _frames, _interval, _type);
}

void Animator::rewind()
{
    setup(_source, _destination, _frameCount);
}

void Animator::undo()
{
    setup(_source, _destination, 1);
    // The first step computes easeNone(1, source, amount, 1), which is the destination. The second
    // takes the end branch, which stops the run and calls onFinished.
    animate();
    animate();
}

void Animator::animate()
{
    if (_frames < 0)
        return;
    // Example, 2 linear frames from 0 to 10: the ticks set 5, then 10, and the third tick finishes
    // the run.
    if (_step < _frames) {
        if (onAnimation)
            onAnimation(*this, _value);
        ++_step;
        _value = (this->*_action)(_step, _source, _amount, _frames);
        return;
    }
    _value = _destination;
    if (!looped) {
        // Stopping before onFinished lets the callback start a new run without that run being
        // reset afterwards.
        stop();
        if (onFinished)
            onFinished(*this, _value);
    } else {
        if (onLoop)
            onLoop(*this);
        reverse();
    }
}

void Animator::start()
{
    startAnimationTimer(_timer, *this, static_cast<double>(_interval));
}

void Animator::stop()
{
    // The timer's block may hold the last reference to this Animator.
    const auto keepAlive = stopAnimationTimer(_timer, *this);
    reset();
}

void Animator::setType(EnumEasing type)
{
    _type = type;
    _action = curve(type);
}

void Animator::reset()
{
    _step = 0;
    _frames = -1;
    looped = false;
}
