/*
 * Wraps one effect node that hosts the limiter. Construction makes the node and then sends it the
 * stored start values. Each setter clamps its value, stores it and forwards it to the limiter's
 * parameter. run() attaches the node to a short-lived engine so that the diagnostics can report
 * it, then detaches it. Every path first checks for an instance handle, and without one it only
 * logs or stores.
 */
#include "src/unit/effects/AUPeakLimiter.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <cmath>
#include <new>

namespace {
// The platform's peak-limiter effect unit.
constexpr platform::AudioComponentDescription peakLimiterDescription{
    platform::fourCC("aufx"), platform::fourCC("lmtr"), platform::fourCC("appl"), 0, 0};
} // namespace

AUPeakLimiter::AUPeakLimiter() : AUPeakLimiter(peakLimiterDescription) {}

AUPeakLimiter::AUPeakLimiter(const platform::AudioComponentDescription& description) : cd_(description)
{
    // create must come first, because initialize reaches the unit through internalEffect_.
    create();
    initialize();
}

void AUPeakLimiter::create() { internalEffect_ = std::make_shared<platform::AVAudioUnitEffect>(cd_); }

void AUPeakLimiter::initialize()
{
    // Without a unit, the start values stay stored but are never sent.
    if (internalAU() == nullptr) {
        platform::print("ERROR: Unit (peak limiter) not initialized.");
        return;
    }
    send(attackTimeValue.parameterID, attackTime_);
    send(decayTimeValue.parameterID, decayTime_);
    send(preGainValue.parameterID, preGain_);
    platform::print("System Peak Limiter AudioUnit created and initialized.");
}

const std::shared_ptr<platform::AUAudioUnit>& AUPeakLimiter::auAudioUnit() const
{
    return internalEffect_->auAudioUnit();
}

platform::AudioUnit AUPeakLimiter::internalAU() const { return internalEffect_->audioUnit(); }

void AUPeakLimiter::setAttackTime(double seconds) { assign(attackTime_, seconds, attackTimeValue); }

void AUPeakLimiter::setDecayTime(double seconds) { assign(decayTime_, seconds, decayTimeValue); }

void AUPeakLimiter::setPreGain(double decibels) { assign(preGain_, decibels, preGainValue); }

// Example: setAttackTime(0.5) stores 0.03, and setPreGain(-100) stores -40.
void AUPeakLimiter::assign(double& stored, double value, const LimiterValue& limiterValue)
{
    // A value that is no number has no place in the range: the limiter ignores it, so the value in
    // force stays, here as there.
    if (std::isnan(value))
        return;
    stored = value;
    if (stored < limiterValue.lowerBound)
        stored = limiterValue.lowerBound;
    if (stored > limiterValue.upperBound)
        stored = limiterValue.upperBound;
    // Without a unit the clamped value is still stored, so the getters stay in step with what was
    // assigned.
    if (internalAU() != nullptr)
        send(limiterValue.parameterID, stored);
}

void AUPeakLimiter::send(platform::AudioUnitParameterID parameterID, double value)
{
    // The limiter clamps and keeps what it can use; its answer changes nothing here.
    (void)platform::AudioUnitSetParameter(internalAU(), parameterID, platform::kAudioUnitScope_Global, 0,
                                          static_cast<platform::AudioUnitParameterValue>(value), 0);
}

void AUPeakLimiter::run(const platform::AUAudioUnitBus&)
{
    if (internalAU() == nullptr) {
        platform::print("ERROR: Unit (peak limiter) not initialized.");
        return;
    }
    platform::print("CREATING AVAUDIO ENGINE ..");
    // The nothrow form turns a failed allocation into null, which the check below reports.
    engine_.reset(new (std::nothrow) platform::AVAudioEngine());
    if (!engine_) {
        platform::print("ERROR: Could not initialize internal audio engine.");
        return;
    }
    platform::print("ATTACHING EFFECT ..");
    engine_->attach(internalEffect_);
    // The report is built while the node is attached, so its engine-side values describe that
    // state.
    nodeDiagnostics();
    platform::print("DETACHING EFFECT ..");
    engine_->detach(internalEffect_);
}

void AUPeakLimiter::safeprint(std::string text) const
{
    // The text is moved into the closure, so the caller's string may go away before the main queue
    // prints it.
    platform::MainQueue::async([text = std::move(text)] { platform::print(text); });
}
