#pragma once
// A control surface wired to a recording delegate and a controller without an audio unit. Every
// call the surface makes outward lands, in order, in one log: delegate calls, redraw requests and
// control events, so tests can compare whole sequences.

#include "src/interface/AudioUnitViewController.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/OrvZelkProViewDelegate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orv::test {

// One line per outward call: "parameter 4005 0.6", "option 2003 0.5", "frequency 4", "redraw",
// "event 4096". Values are written with 6 significant digits, enough to tell the cases apart.
using CallLog = std::vector<std::string>;

std::string formatCall(const char* what, long long address, double value);

class RecordingDelegate : public OrvZelkProViewDelegate {
public:
    explicit RecordingDelegate(CallLog& log) : log_(log) {}
    void onOrvZelkProViewParameter(std::int64_t address, float value) override;
    void onOrvZelkProViewOption(std::int64_t address, float value) override;
    float onWantFrequency(std::int64_t index) override;

    // The answer for each crossover edge; 24000 for any index not listed.
    std::map<std::int64_t, float> frequencies;
    // The exact values of the parameter calls, in order.
    std::vector<std::pair<std::int64_t, float>> parameters;

private:
    CallLog& log_;
};

// The surface with its redraw requests recorded.
class RecordingView : public OrvZelkProView {
public:
    explicit RecordingView(CallLog& log);

protected:
    void setNeedsDisplay() override;

private:
    CallLog& log_;
};

// Fills the model's hit-test areas as the panel's drawing lays them out, with the crossover strips
// and band ranges at the model's current crossover positions.
void fillHotspotPaths(OrvZelkProViewBase& model);

class ControlSurface : public ::testing::Test {
protected:
    ControlSurface();

    // The log, from the last clear on.
    CallLog takeLog();

    CallLog log;
    AudioUnitViewController controller;
    RecordingDelegate delegate{log};
    RecordingView view{log};
    OrvZelkProViewBase& model = view.baseClass();
};

} // namespace orv::test
