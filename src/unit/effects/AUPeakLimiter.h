#pragma once
// The wrapper around the platform's peak-limiter effect: it makes one instance of the limiter as an
// effect node, keeps the limiter's attack time, decay time and pre-gain (clamped to the limiter's
// ranges, sent to the limiter on every assignment), and hands out the node's audio unit, which the
// plug-in uses as its busses and as the last stage of its render.
//
// run() shows the node once on the console: it attaches the node to a private engine for the time
// of a diagnostic report (node, unit and bus lines) and detaches it again. The engine is never
// connected or started; the limiter's audio never passes through it.
//
// Console: the wrapper's own lines are printed at once on the calling thread; the report's lines
// are built at once and queued for the main thread (safeprint), so on the main thread they appear
// only after the operation that built them has returned.
//
// Threads: made, run and configured on host threads, never on the render thread. Nothing of the
// wrapper runs on the render thread: the plug-in calls the limiter's own render block.

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/audiounit/AUAudioUnitBus.h"
#include "platform/audiounit/AudioUnitSetParameter.h"
#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AVAudioUnit.h"

#include <memory>
#include <string>

class AUPeakLimiter {
public:
    // Makes the limiter's node and sends it the three start values (attack 0.012 s, decay
    // 0.024 s, pre-gain 0 dB). Cannot fail: without a limiter unit an error line is printed and
    // the wrapper stays in place without one. [any thread but the render thread]
    AUPeakLimiter();
    // The same around the first effect registered under `description` instead of the platform's
    // limiter; lets tests reach the path where no unit can be made.
    // [any thread but the render thread]
    explicit AUPeakLimiter(const platform::AudioComponentDescription& description);
    AUPeakLimiter(const AUPeakLimiter&) = delete;
    AUPeakLimiter& operator=(const AUPeakLimiter&) = delete;

    // The node's audio unit: the same object for the wrapper's whole life; null only when no
    // limiter unit could be made. [any thread but the render thread]
    const std::shared_ptr<platform::AUAudioUnit>& auAudioUnit() const;
    // The effect node that hosts the limiter; present from construction on.
    // [any thread but the render thread]
    const std::shared_ptr<platform::AVAudioUnitEffect>& internalEffect() const { return internalEffect_; }

    // The limiter's values. Every assignment, also of the value already held, stores the value
    // clamped to the limiter's range (inclusive bounds) and sends the stored value to the limiter;
    // an assignment of a value that is not a number changes and sends nothing, so the getters
    // always report the value in force. [any thread but the render thread] One thread at a time.
    double attackTime() const { return attackTime_; } // seconds, 0.001 – 0.03
    void setAttackTime(double seconds);
    double decayTime() const { return decayTime_; } // seconds, 0.001 – 0.06
    void setDecayTime(double seconds);
    double preGain() const { return preGain_; } // decibels, −40 – 40
    void setPreGain(double decibels);

    // Builds a fresh private engine, attaches the node, queues the node report and detaches the
    // node again. `bus` is not read. [any thread but the render thread]
    void run(const platform::AUAudioUnitBus& bus);

    // The three reports; each line is built now and queued through safeprint().
    // The node report, with the unit report of the node's audio unit inside it.
    // [any thread but the render thread]
    void nodeDiagnostics();
    // The unit report: 41 lines, with the bus report of every input bus after the line on the
    // input bus type and of every output bus after the line on the output bus type.
    // [any thread but the render thread]
    void unitDiagnostics(platform::AUAudioUnit& unit);
    // The bus report: 15 lines, each beginning with " --- bus " and `index`.
    // [any thread but the render thread]
    void busDiagnostics(const platform::AUAudioUnitBus& bus, platform::NSInteger index);

    // Queues `text` and a line feed for standard output on the main queue and returns at once.
    // [any thread]
    void safeprint(std::string text) const;

private:
    // One of the limiter's values: its parameter of the limiter and its inclusive range.
    struct LimiterValue {
        platform::AudioUnitParameterID parameterID;
        double lowerBound;
        double upperBound;
    };
    static constexpr LimiterValue attackTimeValue{0, 0.001, 0.03};
    static constexpr LimiterValue decayTimeValue{1, 0.001, 0.06};
    static constexpr LimiterValue preGainValue{2, -40.0, 40.0};

    void create();
    void initialize();
    // Stores `value` into `stored`, clamped to the range of `limiterValue`, and sends it.
    void assign(double& stored, double value, const LimiterValue& limiterValue);
    void send(platform::AudioUnitParameterID parameterID, double value);
    // The limiter's instance handle, or null when there is no limiter unit.
    platform::AudioUnit internalAU() const;
    // The bus report of every bus of `unit`'s input or output array, the array read again from
    // `unit` for every bus.
    void busArrayDiagnostics(platform::AUAudioUnit& unit, platform::AUAudioUnitBusType type);

    platform::AudioComponentDescription cd_;
    std::unique_ptr<platform::AVAudioEngine> engine_;
    std::shared_ptr<platform::AVAudioUnitEffect> internalEffect_;
    double attackTime_ = 0.012;
    double decayTime_ = 0.024;
    double preGain_ = 0.0;
};
