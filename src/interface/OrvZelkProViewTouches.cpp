// The control surface's touch road: hit testing, touch-down, drag and release.

#include "src/interface/EditorControllerLink.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/OrvZelkProViewBands.h"
#include "src/interface/OrvZelkProViewDelegate.h"

#include "platform/foundation/Print.h"

#include <array>
#include <cmath>
#include <string_view>

using namespace orv_zelk_pro_view;

namespace {

// The frequency display is drawn unscaled at this point of the panel; its band ranges are kept in
// the display's own coordinates.
constexpr double frequencyDisplayX = Model::frequencyDisplayOrigin.x();
constexpr double frequencyDisplayY = Model::frequencyDisplayOrigin.y();

struct Hotspot {
    std::string_view name;
    drawing::BezierPath Model::*path;
    bool inFrequencyDisplay = false;
};

// Tested in this order; the first hit wins, so each badge wins over its band selector and each
// crossover handle over the band ranges beside it.
const std::array<Hotspot, 45> hotspots{{
    {"bypass", &Model::hotspotBypassPath},
    {"limiter", &Model::hotspotLimiterPath},
    {"meters", &Model::hotspotMetersOnOffPath},
    {"audition", &Model::hotspotAuditionPath},
    {"freqs", &Model::hotspotFrequencyOnOffPath},
    {"caption1", &Model::hotspotCaption1Path},
    {"caption2", &Model::hotspotCaption2Path},
    {"frequency1", &Model::hotspotFrequency1Path},
    {"frequency2", &Model::hotspotFrequency2Path},
    {"frequency3", &Model::hotspotFrequency3Path},
    {"frequency4", &Model::hotspotFrequency4Path},
    {"gain", &Model::hotspotGainPath},
    {"attack", &Model::hotspotAttackPath},
    {"release", &Model::hotspotReleasePath},
    {"threshold", &Model::hotspotThresholdPath},
    {"ratio", &Model::hotspotRatioPath},
    {"mix", &Model::hotspotMixPath},
    {"mode", &Model::hotspotModePath},
    {"macro", &Model::hotspotMacroPath},
    {"solo1", &Model::hotspotSolo1Path},
    {"solo2", &Model::hotspotSolo2Path},
    {"solo3", &Model::hotspotSolo3Path},
    {"solo4", &Model::hotspotSolo4Path},
    {"solo5", &Model::hotspotSolo5Path},
    {"active1", &Model::hotspotActive1Path},
    {"active2", &Model::hotspotActive2Path},
    {"active3", &Model::hotspotActive3Path},
    {"active4", &Model::hotspotActive4Path},
    {"active5", &Model::hotspotActive5Path},
    {"select1", &Model::hotspotSelect1Path},
    {"select2", &Model::hotspotSelect2Path},
    {"select3", &Model::hotspotSelect3Path},
    {"select4", &Model::hotspotSelect4Path},
    {"select5", &Model::hotspotSelect5Path},
    {"range1", &Model::range1Path, true},
    {"range2", &Model::range2Path, true},
    {"range3", &Model::range3Path, true},
    {"range4", &Model::range4Path, true},
    {"range5", &Model::range5Path, true},
    {"meter1", &Model::hotspotMeter1Path},
    {"meter2", &Model::hotspotMeter2Path},
    {"meter3", &Model::hotspotMeter3Path},
    {"meter4", &Model::hotspotMeter4Path},
    {"meter5", &Model::hotspotMeter5Path},
    {"current", &Model::hotspotLabelCurrentPath},
}};

// A knob: its value in the model, its held flag, and k of its band addresses 1000 b + k.
struct Knob {
    std::string_view name;
    double Model::*value;
    bool Model::*held;
    int kind;
};
constexpr std::array<Knob, 6> knobs{{
    {"attack", &Model::valueAttack, &Model::isAttackActive, 1},
    {"release", &Model::valueRelease, &Model::isReleaseActive, 2},
    {"threshold", &Model::valueThreshold, &Model::isThresholdActive, 3},
    {"ratio", &Model::valueRatio, &Model::isRatioActive, 4},
    {"gain", &Model::valueGain, &Model::isGainActive, 5},
    {"mix", &Model::valueMix, &Model::isMixActive, 6},
}};
constexpr int thresholdKind = 3;

const Knob* findKnob(const QString& name)
{
    for (const Knob& knob : knobs)
        if (name == QLatin1String(knob.name.data(), static_cast<qsizetype>(knob.name.size())))
            return &knob;
    return nullptr;
}

// The number 1 to `count` at the end of `name` when it is `prefix` followed by that digit; 0 otherwise.
int numbered(const QString& name, QLatin1String prefix, int count)
{
    if (name.size() != prefix.size() + 1 || !name.startsWith(prefix))
        return 0;
    const int digit = name.back().digitValue();
    return digit >= 1 && digit <= count ? digit : 0;
}

// The switches: name, flag, parameter address.
struct Switch {
    QLatin1String name;
    bool Model::*on;
    std::int64_t address;
};
const std::array<Switch, 5> switches{{
    {QLatin1String("bypass"), &Model::isBypassActive, 0},
    {QLatin1String("audition"), &Model::isAuditionActive, 1},
    {QLatin1String("limiter"), &Model::isLimiterActive, 2},
    {QLatin1String("meters"), &Model::isMetersActive, 3},
    {QLatin1String("freqs"), &Model::isFreqsActive, 4},
}};

} // namespace

// --- Hit testing ---------------------------------------------------------------------------------

bool OrvZelkProView::hitTest(QPointF location, const drawing::BezierPath& path) { return path.contains(location); }

bool OrvZelkProView::hitTest(QPointF location, double offsetX, double offsetY, const drawing::BezierPath& path)
{
    return path.contains(QPointF(location.x() - offsetX, location.y() - offsetY));
}

void OrvZelkProView::setHotspotMode(QPointF location)
{
    hotspotMode_.clear();
    for (const Hotspot& hotspot : hotspots) {
        const drawing::BezierPath& path = baseClass_.get()->*hotspot.path;
        const bool hit = hotspot.inFrequencyDisplay ? hitTest(location, frequencyDisplayX, frequencyDisplayY, path)
                                                    : hitTest(location, path);
        if (hit) {
            hotspotMode_ = QString::fromLatin1(hotspot.name.data(), static_cast<qsizetype>(hotspot.name.size()));
            break;
        }
    }
    platform::print(hotspotMode_.toStdString());
}

QPointF OrvZelkProView::canvasPoint(QPointF viewPoint) const
{
    // The panel is centred in the view when the view's shape differs from the panel's: take off
    // the centring offset before the scale, so the point under the finger is the point drawn there.
    const QSizeF scale = baseClass_->viewScale;
    const QPointF offset = baseClass_->viewOffset;
    return {(viewPoint.x() - offset.x()) / scale.width(), (viewPoint.y() - offset.y()) / scale.height()};
}

// --- Touch-down ----------------------------------------------------------------------------------

void OrvZelkProView::touchesBegan(QPointF viewPoint)
{
    if (viewController_ == nullptr || delegate_ == nullptr)
        return;
    startLocation_ = canvasPoint(viewPoint);
    setHotspotMode(startLocation_);
    if (hotspotMode_.isEmpty()) {
        viewController_->setTouchesLocked(false);
        return;
    }
    viewController_->setTouchesLocked(true);
    touchDownEffect();
    setNeedsDisplay();
    sendActions(touchDown);
}

void OrvZelkProView::touchDownEffect()
{
    OrvZelkProViewBase& m = *baseClass_;
    const QString& name = hotspotMode_;

    for (const Switch& control : switches) {
        if (name != control.name)
            continue;
        m.*control.on = !(m.*control.on);
        const double v = m.*control.on ? 1.0 : 0.0;
        sendParameter(control.address, v);
        if (control.address == 4)
            sendOption(4, v); // the spectrum view follows the freqs switch
        return;
    }
    if (const int handle = numbered(name, QLatin1String("frequency"), 4)) {
        m.*handleActive[handle - 1] = true;
        savedValue_ = m.*frequency[handle - 1];
        return;
    }
    if (const Knob* knob = findKnob(name)) {
        m.*knob->held = true;
        savedValue_ = m.*knob->value;
        return;
    }
    if (name == QLatin1String("mode")) {
        m.isModeActive = true;
        m.valueMode += 1;
        if (m.valueMode > 3)
            m.valueMode = 0;
        const double mode = m.valueMode;
        if (m.isMacro) {
            for (std::int64_t band = 1; band <= 5; ++band)
                sendParameter(bandAddress(band, 7), mode);
        } else if (isBand(m.selected)) {
            sendParameter(bandAddress(m.selected, 7), mode);
        }
        return;
    }
    if (name == QLatin1String("macro")) {
        m.isMacroActive = true;
        m.isMacro = !m.isMacro;
        return;
    }
    if (const int band = numbered(name, QLatin1String("solo"), 5)) {
        bool& badge = m.*soloBadge[band - 1];
        badge = !badge;
        if (badge)
            solo(band);
        else
            unsolo(band);
        return;
    }
    if (const int band = numbered(name, QLatin1String("active"), 5)) {
        bool& active = m.*processing[band - 1];
        active = !active;
        saveProcessingState();
        sendParameter(8 + band, active ? 1.0 : 0.0);
        return;
    }
    if (const int band = numbered(name, QLatin1String("select"), 5)) {
        select(band);
        return;
    }
    if (const int band = numbered(name, QLatin1String("range"), 5)) {
        select(band);
        return;
    }
    // Captions, gain arcs and the current-band label only hold the touch.
}

// --- Drag ----------------------------------------------------------------------------------------

void OrvZelkProView::touchesMoved(QPointF viewPoint)
{
    if (viewController_ == nullptr || delegate_ == nullptr || hotspotMode_.isEmpty())
        return;
    const QSizeF scale = baseClass_->viewScale;
    const QPointF q = canvasPoint(viewPoint);
    const double dx = (q.x() - startLocation_.x()) / scale.width() * scaler_;
    const double dy = (q.y() - startLocation_.y()) / scale.height() * scaler_;

    const Knob* knob = findKnob(hotspotMode_);
    const int handle = numbered(hotspotMode_, QLatin1String("frequency"), 4);
    // 200 canvas units of movement, up or right, sweep the whole range; the division by the
    // scale above and the multiplication here cancel for the panel's equal scales.
    float delta = static_cast<float>(dy - dx);
    delta = delta / 2 / 100 * baseClass_->getScalingFactor();
    // A point that is not a number, or one that lies infinitely far both ways (a point far outside
    // a tiny view), gives no distance: NaN would pass every limit below and reach the knob and the
    // unit. The step moves nothing.
    if ((knob != nullptr || handle != 0) && !std::isnan(delta)) {
        if (delta < -1)
            delta = -1;
        else if (delta > 1)
            delta = 1;
        double v = savedValue_ - delta;
        if (v < 0)
            v = 0;
        else if (v >= 1)
            v = 1;
        if (knob != nullptr) {
            OrvZelkProViewBase& m = *baseClass_;
            m.*knob->value = v;
            if (m.isMacro) {
                for (std::int64_t band = 1; band <= 5; ++band)
                    sendParameter(bandAddress(band, knob->kind), v);
                if (knob->kind == thresholdKind)
                    for (std::int64_t band = 1; band <= 5; ++band)
                        sendOption(bandAddress(band, knob->kind), v);
            } else if (isBand(m.selected)) {
                sendParameter(bandAddress(m.selected, knob->kind), v);
                if (knob->kind == thresholdKind)
                    sendOption(bandAddress(m.selected, knob->kind), v);
            }
        } else {
            dragStep(handle, v);
        }
    }
    setNeedsDisplay();
    sendActions(valueChanged);
}

// A crossover handle moves only strictly between its neighbours' current positions; the outer
// handles are bounded by the ends of the range alone.
void OrvZelkProView::dragStep(int handle, double v)
{
    OrvZelkProViewBase& m = *baseClass_;
    const bool aboveLower = handle == 1 || v > m.*frequency[handle - 2];
    const bool belowUpper = handle == 4 || v < m.*frequency[handle];
    if (!aboveLower || !belowUpper)
        return;
    m.*frequency[handle - 1] = v;
    sendParameter(handle + 4, v);
}

// --- Release -------------------------------------------------------------------------------------

void OrvZelkProView::clearHeldFlag()
{
    OrvZelkProViewBase& m = *baseClass_;
    if (const int handle = numbered(hotspotMode_, QLatin1String("frequency"), 4))
        m.*handleActive[handle - 1] = false;
    else if (const Knob* knob = findKnob(hotspotMode_))
        m.*knob->held = false;
    else if (hotspotMode_ == QLatin1String("mode"))
        m.isModeActive = false;
    else if (hotspotMode_ == QLatin1String("macro"))
        m.isMacroActive = false;
}

void OrvZelkProView::touchesEnded(QPointF viewPoint)
{
    if (viewController_ == nullptr)
        return;
    touchesMoved(viewPoint); // the release point is the drag's last step
    clearHeldFlag();
    hotspotMode_.clear();
    viewController_->setTouchesLocked(false);
    setNeedsDisplay();
    // Inside or outside is decided by where the touch went down, read in panel units against the
    // view's bounds, as the platform's control did.
    const QRectF bounds(rect());
    const bool inside = startLocation_.x() >= bounds.left() && startLocation_.x() < bounds.right()
        && startLocation_.y() >= bounds.top() && startLocation_.y() < bounds.bottom();
    sendActions(inside ? touchUpInside : touchUpOutside);
}

void OrvZelkProView::touchesCancelled()
{
    if (viewController_ == nullptr)
        return;
    viewController_->setTouchesLocked(false);
    clearHeldFlag();
    setNeedsDisplay();
    sendActions(touchCancel);
}
