/*
 * Implements the recording fixture: the delegate and the view each append one line per outward
 * call to the same shared log, and parameter calls also keep their exact float values.
 * fillHotspotPaths lays the model's hit areas out at fixed panel coordinates and places the
 * crossover strips and band ranges from the model's current crossover values, so it has to run
 * after those values are set. ControlSurface connects the view to the delegate and the controller
 * when it is built, and takeLog hands the log over and leaves it empty.
 */
#include "tests/interface/ControlSurfaceFixture.h"

#include <cstdio>

namespace orv::test {

std::string formatCall(const char* what, long long address, double value)
{
    char text[96];
    // %.6g keeps six significant digits, so a float 0.56 widened to double prints as "0.56" rather
    // than its long binary expansion; snprintf truncates anything longer than 95 characters.
    std::snprintf(text, sizeof text, "%s %lld %.6g", what, address, value);
    return text;
}

void RecordingDelegate::onOrvZelkProViewParameter(std::int64_t address, float value)
{
    parameters.emplace_back(address, value);
    log_.push_back(formatCall("parameter", address, value));
}

void RecordingDelegate::onOrvZelkProViewOption(std::int64_t address, float value)
{
    log_.push_back(formatCall("option", address, value));
}

float RecordingDelegate::onWantFrequency(std::int64_t index)
{
    log_.push_back("frequency " + std::to_string(index));
    const auto found = frequencies.find(index);
    // An index with no entry in the map gets 24000 rather than failing, so tests only need to list
    // the edges they care about.
    return found == frequencies.end() ? 24000.0f : found->second;
}

RecordingView::RecordingView(CallLog& log) : log_(log)
{
    // The lambda captures the log itself, so control events interleave with delegate calls and
    // redraws in the exact order they are emitted.
    QObject::connect(this, &OrvZelkProView::controlEvent,
                     [&log](int event) { log.push_back("event " + std::to_string(event)); });
}

void RecordingView::setNeedsDisplay()
{
    log_.push_back("redraw");
    // The line is logged before forwarding, so the base view still schedules its repaint as usual.
    OrvZelkProView::setNeedsDisplay();
}

void fillHotspotPaths(OrvZelkProViewBase& m)
{
    using drawing::BezierPath;
    m.hotspotBypassPath = BezierPath::rect({24, 350, 50, 18});
    m.hotspotLimiterPath = BezierPath::rect({230, 350, 50, 18});
    m.hotspotMetersOnOffPath = BezierPath::rect({170, 350, 50, 18});
    m.hotspotAuditionPath = BezierPath::rect({439, 350, 50, 18});
    m.hotspotFrequencyOnOffPath = BezierPath::rect({290, 350, 50, 18});
    m.hotspotCaption1Path = BezierPath::rect({367, 17, 111, 18});
    m.hotspotCaption2Path = BezierPath::rect({32, 17, 155, 18});
    m.hotspotGainPath = BezierPath::rect({37, 258, 68, 76});
    m.hotspotAttackPath = BezierPath::rect({107, 267, 60, 67});
    m.hotspotReleasePath = BezierPath::rect({167, 267, 60, 67});
    m.hotspotThresholdPath = BezierPath::rect({227, 267, 60, 67});
    m.hotspotRatioPath = BezierPath::rect({287, 267, 62, 67});
    m.hotspotMixPath = BezierPath::rect({351, 258, 68, 76});
    m.hotspotModePath = BezierPath::rect({421, 264, 55, 20});
    m.hotspotMacroPath = BezierPath::rect({207, 249, 40, 18});
    m.hotspotLabelCurrentPath = BezierPath::rect({423, 284, 52, 50});
    BezierPath* solo[] = {&m.hotspotSolo1Path, &m.hotspotSolo2Path, &m.hotspotSolo3Path, &m.hotspotSolo4Path,
                          &m.hotspotSolo5Path};
    BezierPath* active[] = {&m.hotspotActive1Path, &m.hotspotActive2Path, &m.hotspotActive3Path, &m.hotspotActive4Path,
                            &m.hotspotActive5Path};
    BezierPath* select[] = {&m.hotspotSelect1Path, &m.hotspotSelect2Path, &m.hotspotSelect3Path, &m.hotspotSelect4Path,
                            &m.hotspotSelect5Path};
    BezierPath* meter[] = {&m.hotspotMeter1Path, &m.hotspotMeter2Path, &m.hotspotMeter3Path, &m.hotspotMeter4Path,
                           &m.hotspotMeter5Path};
    // The five channel columns repeat every 88 units; for n = 2 the solo area starts at 73 + 176 =
    // 249.
    for (int n = 0; n < 5; ++n) {
        *solo[n] = BezierPath::rect({73.0 + 88 * n, 209, 16, 40});
        *active[n] = BezierPath::rect({104.0 + 88 * n, 209, 16, 40});
        *select[n] = BezierPath::rect({36.0 + 88 * n, 209, 88, 22});
        *meter[n] = BezierPath::rect({40.0 + 88 * n, 60, 80, 41});
    }
    // Handle positions in the frequency display: 10 + 440 v, with the axis ends at 0 and 1.
    const double h[] = {10,
                        10 + 440 * m.valueFrequency1,
                        10 + 440 * m.valueFrequency2,
                        10 + 440 * m.valueFrequency3,
                        10 + 440 * m.valueFrequency4,
                        450};
    BezierPath* strip[] = {&m.hotspotFrequency1Path, &m.hotspotFrequency2Path, &m.hotspotFrequency3Path,
                           &m.hotspotFrequency4Path};
    // Each strip is 20 wide and starts at 16 + 440 v; with valueFrequency1 = 0.5, h[1] is 230 and
    // the strip starts at x 246.
    for (int n = 1; n <= 4; ++n)
        *strip[n - 1] = BezierPath::rect({26 + h[n] - 10, 121, 20, 64});
    BezierPath* range[] = {&m.range1Path, &m.range2Path, &m.range3Path, &m.range4Path, &m.range5Path};
    // Band n spans from handle n-1 to handle n, so the five ranges tile 10 to 450 without gaps or
    // overlaps.
    for (int n = 1; n <= 5; ++n)
        *range[n - 1] = BezierPath::roundedRect({h[n - 1], 74, h[n] - h[n - 1], 64}, 3);
}

ControlSurface::ControlSurface()
{
    view.setDelegate(&delegate);
    view.setViewController(&controller);
}

CallLog ControlSurface::takeLog()
{
    CallLog taken;
    // The swap leaves the member log empty, so the next takeLog returns only the lines logged
    // after this call.
    taken.swap(log);
    return taken;
}

} // namespace orv::test
