#include "src/interface/AnalysisStripView.h"

#include "src/interface/EditorControllerLink.h"

#include <QPainter>

#include <cmath>

SpectroView::SpectroView(QWidget* parent) : QWidget(parent) {}

void SpectroView::setViewController(EditorControllerLink* controller)
{
    viewController_ = controller;
    baseClass_.viewController = controller;
}

Orv_Zelk_Pro_Extension_AudioUnit* SpectroView::audioUnit() const
{
    return viewController_ != nullptr ? viewController_->audioUnit().get() : nullptr;
}

void SpectroView::setSoloBand(std::function<std::int64_t()> soloBand)
{
    baseClass_.unitSource.soloBand = std::move(soloBand);
}

void SpectroView::setContrast(double contrast)
{
    baseClass_.colorContrast = drawing::Color::grey(1 - contrast);
    setNeedsDisplay();
}

void SpectroView::reset()
{
    baseClass_.reset();
    setNeedsDisplay();
}

void SpectroView::draw(QPainter& painter)
{
    drawing::DrawingContext context(painter);
    baseClass_.draw(context, QRectF(rect()), ResizingBehavior::aspectFit);
}

void SpectroView::setNeedsDisplay()
{
    ++redrawRequests_;
    const QRect area = stripArea();
    if (area.isEmpty())
        update();
    else
        update(area);
}

QRect SpectroView::stripArea() const
{
    const QRectF strip = SpectroViewBase::stripRect(QRectF(rect()), ResizingBehavior::aspectFit);
    if (!(std::isfinite(strip.top()) && std::isfinite(strip.bottom())))
        return {};
    // An antialiased line end may tint the pixel row it cuts: outward, and one more.
    const int top = static_cast<int>(std::floor(strip.top())) - 1;
    const int bottom = static_cast<int>(std::ceil(strip.bottom()));
    return QRect(QPoint(0, top), QPoint(width() - 1, bottom)) & rect();
}

void SpectroView::paintEvent(QPaintEvent*)
{
    // Every pass draws the whole strip, whatever part needs repainting: the smoothing advances once
    // a pass for every bin.
    QPainter painter(this);
    draw(painter);
}
