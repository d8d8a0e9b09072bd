// AudioUnitViewController: the meter and spectrum refresh, 25 ticks a second, and the visibility
// test that decides whether a tick does anything.

#include "src/interface/AudioUnitViewController.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/foundation/Print.h"

#include <QWidget>

namespace {

// The platform's hidden flag: set only by an explicit hide, unlike Qt's, which also marks every
// child of a window that was never shown.
bool isHiddenByItself(const QWidget* view)
{
    return view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Rectangles that overlap or touch (closed intervals), as the platform's intersection test counts
// them; a rectangle with a negative extent is normalised first.
bool rectsIntersect(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    return p.left() <= q.right() && q.left() <= p.right() && p.top() <= q.bottom() && q.top() <= p.bottom();
}

// The five meter setters by band, so the tick reads as a loop.
using CompressionSetter = void (OrvBixMetersView::*)(double, double);
constexpr CompressionSetter kCompressionSetters[5] = {
    &OrvBixMetersView::setComprssionValues1, &OrvBixMetersView::setComprssionValues2,
    &OrvBixMetersView::setComprssionValues3, &OrvBixMetersView::setComprssionValues4,
    &OrvBixMetersView::setComprssionValues5};
constexpr CompressionSetter kPeakSetters[5] = {&OrvBixMetersView::setPeakValues1, &OrvBixMetersView::setPeakValues2,
                                               &OrvBixMetersView::setPeakValues3, &OrvBixMetersView::setPeakValues4,
                                               &OrvBixMetersView::setPeakValues5};

} // namespace

// --- Meter and spectrum refresh ------------------------------------------------------------------------

void AudioUnitViewController::onTimer()
{
    const auto held = audioUnit();
    if (held == nullptr) {
        platform::print("WARNING: The Audio unit is not initialized.");
        return;
    }
    Orv_Zelk_Pro_Extension_AudioUnit& unit = *held;
    if (unit.shouldBypassEffect())
        return;
    // A surface the host deleted counts as unseen, and so do meters or a spectrum gone with it.
    if (!isViewVisible(mainView_) || meters_ == nullptr || spectro_ == nullptr)
        return;
    ++modulo_;
    if (unit.getParameter(kMetersOffOn) == 1.0f) {
        for (int b = 1; b <= 5; ++b) {
            if (unit.getParameter(kCompander1Active - 1 + b) != 1.0f)
                continue;
            const double value1 = unit.getDynamicsValue1(b);
            const double value2 = unit.getDynamicsValue2(b);
            (meters_.data()->*kCompressionSetters[b - 1])(value1, value2);
            const double value3 = unit.getOutputValue1(b);
            const double value4 = unit.getOutputValue2(b);
            (meters_.data()->*kPeakSetters[b - 1])(value3, value4);
        }
    }
    if (unit.getParameter(kFreqsOffOn) == 1.0f && modulo_ % 2 == 0)
        spectro_->setNeedsDisplay();
}

bool AudioUnitViewController::isViewVisible(const QWidget* view)
{
    if (view == nullptr)
        return false;
    const QWidget* window = view->window();
    if (window == nullptr || !window->isVisible())
        return false;
    for (const QWidget* current = view;;) {
        const QWidget* parent = current->parentWidget();
        if (parent == nullptr || current->isWindow())
            return true;
        if (!rectsIntersect(QRectF(parent->rect()), QRectF(current->geometry())))
            return false;
        if (isHiddenByItself(current))
            return false;
        current = parent;
    }
}
