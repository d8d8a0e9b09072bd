#pragma once
// Headless rendering and pixel probes for the drawing tests: symbols are drawn into a transparent
// image (16 bits a channel, so even a colour at alpha 0.1 reads back exactly) and probed at canvas
// points.

#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/DrawingContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace orv::test {

using DrawCall = std::function<void(drawing::DrawingContext&)>;

// Draws into an image of canvas x scale pixels; the context arrives scaled by `scale`, so `draw`
// works in canvas units. `dotsPerInch` sets the image's resolution.
QImage renderCanvas(QSizeF canvas, double scale, const DrawCall& draw, double dotsPerInch = 96);

// The colour (straight alpha) of the pixel under a canvas point.
drawing::Color colourAt(const QImage& image, double scale, QPointF canvasPoint);

// Colours equal within `tolerance` in every component.
::testing::AssertionResult sameColour(const drawing::Color& actual, const drawing::Color& expected,
                                      double tolerance = 0.01);

// The bounding box, in canvas units, of every pixel whose alpha exceeds `threshold` inside `region`
// (canvas units; empty region: the whole image). Empty when there is no such pixel.
QRectF inkBounds(const QImage& image, double scale, QRectF region = {}, double threshold = 0.25);

// The colour of the most opaque pixel inside `region` (canvas units).
drawing::Color strongestInk(const QImage& image, double scale, const QRectF& region);

// The number of separate lit stretches (alpha above 0.5) met when walking `points` in order.
int countLitRuns(const QImage& image, double scale, const std::vector<QPointF>& points);

} // namespace orv::test
