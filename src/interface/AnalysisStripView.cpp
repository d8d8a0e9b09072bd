#include "src/interface/AnalysisStripView.h"

#include "src/interface/EditorControllerLink.h"

#include <QPainter>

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
    // An antialiased line end may tint the pixel row it cuts; lines may stand anywhere across.
    const QRectF strip = SpectroViewBase::stripRect(QRectF(rect()), ResizingBehavior::aspectFit);
    const QRect rows = drawing::DrawingContext::pixelsTouched(QRectF(0, strip.top(), 0, strip.height()));
    if (rows.isEmpty())
        return {};
    return QRect(0, rows.top(), width(), rows.height()) & rect();
}

void SpectroView::paintEvent(QPaintEvent*)
{
    // Every pass draws the whole strip, whatever part needs repainting: the smoothing advances once
    // a pass for every bin.
    QPainter painter(this);
    draw(painter);
}
