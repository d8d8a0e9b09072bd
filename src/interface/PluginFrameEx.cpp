#include "src/interface/PluginFrameEx.h"

#include "src/interface/drawing/DrawingContext.h"

#include <QPainter>

PluginFrameEx::PluginFrameEx(QWidget* parent) : QWidget(parent), baseClass_(std::make_unique<PluginFrameBaseEx>())
{
    // No background of its own: outside the plate the frame shows whatever lies behind it.
    setAutoFillBackground(false);
}

PluginFrameEx::~PluginFrameEx() = default;

void PluginFrameEx::paintEvent(QPaintEvent*)
{
    baseClass_->contrast = static_cast<double>(contrast);
    baseClass_->mainColor = mainColor;
    QPainter painter(this);
    drawing::DrawingContext context(painter);
    baseClass_->draw(context, QRectF(rect()), ResizingBehavior::aspectFit);
}
