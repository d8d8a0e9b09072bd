#pragma once
// The drawing object of the editor's plug-in frame: one grey plate with rounded corners, inset two
// points from the frame it is drawn into. Its canvas is the frame's own size, so the plate is never
// scaled, only moved to the frame's origin. Holds no widget, so it can be drawn into any image.

#include "src/interface/ResizingBehavior.h"
#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/DrawingContext.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class PluginFrameBaseEx {
public:
    using ResizingBehavior = ::ResizingBehavior;

    PluginFrameBaseEx() = default;
    virtual ~PluginFrameBaseEx() = default;
    PluginFrameBaseEx(const PluginFrameBaseEx&) = delete;
    PluginFrameBaseEx& operator=(const PluginFrameBaseEx&) = delete;

    // Grey level of the plate; the view stores its own before every pass.
    double contrast = 0.25;
    // Copied from the view before every pass; the plate does not use it.
    drawing::Color mainColor = drawing::Color::lightGray();
    // The mapping of the last pass (always a plain move: scale (1, 1)).
    QSizeF viewScale{1, 1};
    QPointF viewOffset{0, 0};

    // Fills the plate (2, 2, width - 4, height - 4) of `frame`, corner radius 4, in grey `contrast`.
    // A frame without area, or too small to leave a plate inside its margins, draws nothing.
    // [main thread]
    virtual void draw(drawing::DrawingContext& context, QRectF frame = {0, 0, 512, 384},
                      ResizingBehavior resizing = ResizingBehavior::aspectFit);

    // The horizontal scale of the last pass. [main thread]
    float getScalingFactor() const { return static_cast<float>(viewScale.width()); }
};
