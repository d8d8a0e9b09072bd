/*
 * Renders drawing calls into an offscreen image and reads that image back in canvas coordinates.
 * renderCanvas fills a transparent premultiplied image and paints through a painter scaled by the
 * given factor. colourAt, inkBounds, strongestInk and countLitRuns take the same scale to map
 * canvas points and regions back to pixels, so callers must pass the scale they rendered with. The
 * drawing context is scoped so it is destroyed before the painter ends.
 */
#include "tests/interface/RenderProbe.h"

#include <QPainter>

#include <cmath>

namespace orv::test {

QImage renderCanvas(QSizeF canvas, double scale, const DrawCall& draw, double dotsPerInch)
{
    // Sizes round up: a 220 x 120 canvas at scale 2 gives 440 x 240 pixels, and a width of 100.3
    // at scale 1 gives 101.
    QImage image(static_cast<int>(std::ceil(canvas.width() * scale)), static_cast<int>(std::ceil(canvas.height() * scale)),
                 QImage::Format_RGBA64_Premultiplied);
    // There are 0.0254 metres per inch, so 96 dots per inch gives 3779.5, rounded to 3780 dots per
    // metre.
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    {
        drawing::DrawingContext context(painter);
        draw(context);
    }
    painter.end();
    return image;
}

drawing::Color colourAt(const QImage& image, double scale, QPointF canvasPoint)
{
    // Flooring picks the pixel holding the point: (12.25, 22.25) at scale 2 is pixel (24, 44).
    // Points outside the image read as transparent.
    const int x = static_cast<int>(std::floor(canvasPoint.x() * scale));
    const int y = static_cast<int>(std::floor(canvasPoint.y() * scale));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return {0, 0, 0, 0};
    const QColor colour = image.pixelColor(x, y);
    return {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
}

::testing::AssertionResult sameColour(const drawing::Color& actual, const drawing::Color& expected, double tolerance)
{
    const auto near = [tolerance](double a, double b) { return std::abs(a - b) <= tolerance; };
    // The components of a fully transparent pixel mean nothing.
    const bool bothClear = actual.alpha <= tolerance && expected.alpha <= tolerance;
    // When both alphas are within tolerance the colour components are ignored, so any clear pixel
    // matches any clear expectation.
    if (bothClear
        || (near(actual.red, expected.red) && near(actual.green, expected.green) && near(actual.blue, expected.blue)
            && near(actual.alpha, expected.alpha)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << actual.red << ", " << actual.green << ", " << actual.blue
                                         << ", " << actual.alpha << "), expected (" << expected.red << ", "
                                         << expected.green << ", " << expected.blue << ", " << expected.alpha << ")";
}

namespace {

QRect pixelRegion(const QImage& image, double scale, const QRectF& region)
{
    // An empty region means the whole image.
    if (region.isEmpty())
        return image.rect();
    // Edges are floored and ceiled so partly covered pixels count: (2, 2, 196, 96) at scale 2
    // covers pixels 4 to 395 across and 4 to 195 down.
    const QRect pixels(QPoint(static_cast<int>(std::floor(region.left() * scale)),
                              static_cast<int>(std::floor(region.top() * scale))),
                       QPoint(static_cast<int>(std::ceil(region.right() * scale)) - 1,
                              static_cast<int>(std::ceil(region.bottom() * scale)) - 1));
    return pixels.intersected(image.rect());
}

} // namespace

QRectF inkBounds(const QImage& image, double scale, QRectF region, double threshold)
{
    const QRect pixels = pixelRegion(image, scale, region);
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (image.pixelColor(x, y).alphaF() > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // If no pixel passed the threshold, left is still INT_MAX and the bounds are empty.
    if (left > right)
        return {};
    // Right and bottom are inclusive pixel indices, hence the added one before dividing back to
    // canvas units.
    return QRectF(left / scale, top / scale, (right + 1 - left) / scale, (bottom + 1 - top) / scale);
}

drawing::Color strongestInk(const QImage& image, double scale, const QRectF& region)
{
    const QRect pixels = pixelRegion(image, scale, region);
    QColor best(0, 0, 0, 0);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // The strict comparison keeps the first strongest pixel in row order, and a blank
            // region yields transparent.
            if (colour.alphaF() > best.alphaF())
                best = colour;
        }
    return {best.redF(), best.greenF(), best.blueF(), best.alphaF()};
}

int countLitRuns(const QImage& image, double scale, const std::vector<QPointF>& points)
{
    int runs = 0;
    bool lit = false;
    for (const QPointF& point : points) {
        // Runs are counted at each change from unlit to lit, so points lit, lit, unlit, lit give
        // 2.
        const bool now = colourAt(image, scale, point).alpha > 0.5;
        if (now && !lit)
            ++runs;
        lit = now;
    }
    return runs;
}

} // namespace orv::test
