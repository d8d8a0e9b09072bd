/*
 * Shows five band meters whose values all live in the drawing object baseClass_. A band setter
 * checks the band number, then takes that band's member pointers from bandFields. setPair compares
 * the new values through showsSame, stores them, and marks only that band's meter area. Every
 * paint still draws the whole view through drawMain, aspect-fitted to the view's bounds.
 * redrawRequests_ counts each mark, whether or not Qt merges the updates that follow.
 */
#include "src/interface/OrvBixMetersView.h"

#include "src/interface/EditorControllerLink.h"

#include <QPainter>

#include <cmath>

namespace {

// Whether a new value shows the same as the shown one. A value that is not a number never equals
// itself; treating two of them as the same keeps a stuck NaN from redrawing on every tick.
bool showsSame(double shown, double value)
{
    // For example, a shown NaN and a new NaN count as the same, while a shown 0.5 and a new NaN do
    // not.
    return shown == value || (std::isnan(shown) && std::isnan(value));
}

} // namespace

OrvBixMetersView::OrvBixMetersView(QWidget* parent) : QWidget(parent) {}

void OrvBixMetersView::setViewController(EditorControllerLink* controller)
{
    viewController_ = controller;
    // The drawing object keeps its own copy of the link, so its audioUnit() resolves just like the
    // view's.
    baseClass_.viewController = controller;
}

Orv_Zelk_Pro_Extension_AudioUnit* OrvBixMetersView::audioUnit() const
{
    return viewController_ != nullptr ? viewController_->audioUnit().get() : nullptr;
}

void OrvBixMetersView::setFocus(bool)
{
    // The flag is not read; focus only triggers a full redraw.
    setNeedsDisplay();
}

void OrvBixMetersView::setContrast(double contrast)
{
    // A contrast of 0.3 gives colorContrast grey 0.7 and the inverted grey 0.3.
    baseClass_.colorContrast = drawing::Color::grey(1 - contrast);
    baseClass_.colorContrastInverted = drawing::Color::grey(contrast);
    setNeedsDisplay();
}

void OrvBixMetersView::setPair(int band, OrvBixMetersViewBase::Value first, OrvBixMetersViewBase::Value second,
                               double firstValue, double secondValue)
{
    // The pair is skipped only when both values match. If only one of them changed, both are
    // stored and the band is redrawn.
    if (showsSame(baseClass_.*first, firstValue) && showsSame(baseClass_.*second, secondValue))
        return;
    baseClass_.*first = firstValue;
    baseClass_.*second = secondValue;
    setNeedsDisplay(band);
}

void OrvBixMetersView::setCompressionValues(std::int64_t band, double value1, double value2)
{
    // The range is checked on the 64-bit value before the narrowing cast, so a value such as 2^32
    // + 1 is rejected instead of wrapping to band 1.
    if (band < 1 || band > OrvBixMetersViewBase::bandCount)
        return;
    // bandFields asserts the range, so every caller must check the band first, as this one does.
    const auto& fields = OrvBixMetersViewBase::bandFields(static_cast<int>(band));
    setPair(static_cast<int>(band), fields.meter1, fields.meter2, value1, value2);
}

void OrvBixMetersView::setPeakValues(std::int64_t band, double value3, double value4)
{
    if (band < 1 || band > OrvBixMetersViewBase::bandCount)
        return;
    const auto& fields = OrvBixMetersViewBase::bandFields(static_cast<int>(band));
    setPair(static_cast<int>(band), fields.meter3, fields.meter4, value3, value4);
}

// Fixed-band wrappers that forward to the numbered setters.
void OrvBixMetersView::setComprssionValues1(double value1, double value2) { setCompressionValues(1, value1, value2); }
void OrvBixMetersView::setComprssionValues2(double value1, double value2) { setCompressionValues(2, value1, value2); }
void OrvBixMetersView::setComprssionValues3(double value1, double value2) { setCompressionValues(3, value1, value2); }
void OrvBixMetersView::setComprssionValues4(double value1, double value2) { setCompressionValues(4, value1, value2); }
void OrvBixMetersView::setComprssionValues5(double value1, double value2) { setCompressionValues(5, value1, value2); }
void OrvBixMetersView::setPeakValues1(double value3, double value4) { setPeakValues(1, value3, value4); }
void OrvBixMetersView::setPeakValues2(double value3, double value4) { setPeakValues(2, value3, value4); }
void OrvBixMetersView::setPeakValues3(double value3, double value4) { setPeakValues(3, value3, value4); }
void OrvBixMetersView::setPeakValues4(double value3, double value4) { setPeakValues(4, value3, value4); }
void OrvBixMetersView::setPeakValues5(double value3, double value4) { setPeakValues(5, value3, value4); }

// Unlike the meter setters, the threshold is stored and redrawn without any comparison, so an
// unchanged value still costs a redraw.
void OrvBixMetersView::setThreshold(std::int64_t index, double value)
{
    if (index < 1 || index > OrvBixMetersViewBase::bandCount)
        return;
    baseClass_.*OrvBixMetersViewBase::bandFields(static_cast<int>(index)).threshold = value;
    setNeedsDisplay(static_cast<int>(index));
}

void OrvBixMetersView::draw(QPainter& painter)
{
    // Hidden by its owner, as opposed to not yet shown with its parent.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    drawing::DrawingContext context(painter);
    // The view's bounds are the frame, and aspectFit keeps the canvas proportions inside it.
    baseClass_.drawMain(context, QRectF(rect()), ResizingBehavior::aspectFit);
}

void OrvBixMetersView::setNeedsDisplay()
{
    // The count rises even when Qt merges this update with others that are pending.
    ++redrawRequests_;
    update();
}

void OrvBixMetersView::setNeedsDisplay(int band)
{
    ++redrawRequests_;
    const QRect area = meterArea(band);
    // An empty area, as in a view with no size, falls back to marking the whole view.
    if (area.isEmpty())
        update();
    else
        update(area);
}

QRect OrvBixMetersView::meterArea(int band) const
{
    // An antialiased clip edge may tint the pixel it cuts.
    const QRectF clip = OrvBixMetersViewBase::meterClipRect(band, QRectF(rect()), ResizingBehavior::aspectFit);
    // pixelsTouched rounds the clip outward, and the intersection keeps the result inside the
    // view's bounds.
    return drawing::DrawingContext::pixelsTouched(clip) & rect();
}

void OrvBixMetersView::paintEvent(QPaintEvent*)
{
    // Every pass draws all five meters over the whole view, whatever part needs repainting.
    QPainter painter(this);
    // Draws every meter even for a partial update, and relies on Qt to limit painting to the
    // marked region.
    draw(painter);
}
