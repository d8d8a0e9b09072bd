#include "src/interface/OrvBixMetersViewBase.h"

#include "src/interface/EditorControllerLink.h"
#include "src/interface/SymbolDrawing.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

using drawing::BezierPath;
using drawing::LineCap;
using drawing::LineJoin;
using symbols::radians;
using symbols::useRoundEnds;

namespace {

const QRectF metersCanvas(0, 0, 512, 384);
const QRectF meterCanvas(0, 0, 206, 106);

// Where the five meters stand: centre x on the canvas, the line of their flat sides' centres, and
// the rectangle (around that centre, before the meter's 0.9 scale) that clips each.
constexpr std::array<double, OrvBixMetersViewBase::bandCount> meterCentreX{80, 168, 256, 344, 432};
constexpr double meterCentreY = 80.5;
constexpr double meterScale = 0.9;
const QRectF meterRect(-44, -22.5, 88, 45);

BezierPath line(QPointF from, QPointF to)
{
    BezierPath path;
    path.move(from);
    path.addLine(to);
    return path;
}

// Strokes `path` turned about `pivot` by the angle showing `value`; an angle that is not a number
// leaves the element undrawn (the context draws nothing until the restore). A long element is
// stroked in bands of device rows, which keeps Qt's fill on this thread.
void strokeTurned(drawing::DrawingContext& context, QPointF pivot, double value, const BezierPath& path,
                  const drawing::Color& color, bool inPieces)
{
    context.saveGState();
    context.translateBy(pivot.x(), pivot.y());
    context.rotate(OrvBixMetersViewBase::needleAngle(value));
    if (inPieces)
        context.strokeInRowBands(path, color);
    else
        context.stroke(path, color);
    context.restoreGState();
}

// The scale outline: a bowl hanging from the line y = 3, 2 wide with round ends.
BezierPath scaleOutline()
{
    BezierPath outline;
    outline.move({198.5, 3});
    outline.addLine({9, 3});
    outline.addCurve({72.55, 97.45}, {9, 46.69}, {35.55, 83.84});
    outline.addCurve({103.75, 103}, {82.32, 101.05}, {92.82, 103});
    outline.addCurve({198.5, 3}, {156.08, 103}, {198.5, 58.23});
    outline.close();
    useRoundEnds(outline, 2);
    return outline;
}

void strokeDashedOutline(drawing::DrawingContext& context, const drawing::Color& color)
{
    context.saveGState();
    context.setLineDash(0, {2, 3});
    context.stroke(scaleOutline(), color);
    context.restoreGState();
}

bool isSameTransform(const QTransform& a, const QTransform& b)
{
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21()
           && a.m22() == b.m22() && a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32()
           && a.m33() == b.m33();
}

// Outline images kept: one for each meter, and a few more while a view changes size.
constexpr std::size_t outlineImagesKept = 10;
// Larger outlines (a view of many thousand pixels) are drawn directly.
constexpr double largestOutlineImage = 2048;

} // namespace

Orv_Zelk_Pro_Extension_AudioUnit* OrvBixMetersViewBase::audioUnit() const
{
    return viewController != nullptr ? viewController->audioUnit().get() : nullptr;
}

const OrvBixMetersViewBase::BandFields& OrvBixMetersViewBase::bandFields(int band)
{
    using M = OrvBixMetersViewBase;
    static const std::array<BandFields, bandCount> fields{{
        {&M::value1Threshold, &M::value1Meter1, &M::value1Meter2, &M::value1Meter3, &M::value1Meter4},
        {&M::value2Threshold, &M::value2Meter1, &M::value2Meter2, &M::value2Meter3, &M::value2Meter4},
        {&M::value3Threshold, &M::value3Meter1, &M::value3Meter2, &M::value3Meter3, &M::value3Meter4},
        {&M::value4Threshold, &M::value4Meter1, &M::value4Meter2, &M::value4Meter3, &M::value4Meter4},
        {&M::value5Threshold, &M::value5Meter1, &M::value5Meter2, &M::value5Meter3, &M::value5Meter4},
    }};
    assert(band >= 1 && band <= bandCount);
    return fields[static_cast<std::size_t>(band - 1)];
}

QRectF OrvBixMetersViewBase::meterClipRect(int band)
{
    assert(band >= 1 && band <= bandCount);
    const double centreX = meterCentreX[static_cast<std::size_t>(band - 1)];
    return QRectF(centreX + meterScale * meterRect.left(), meterCentreY + meterScale * meterRect.top(),
                  meterScale * meterRect.width(), meterScale * meterRect.height());
}

QRectF OrvBixMetersViewBase::meterClipRect(int band, const QRectF& frame, ResizingBehavior0 resizing)
{
    const QRectF mapped = resizing.apply(metersCanvas, frame);
    const QRectF clip = meterClipRect(band);
    const double scaleX = mapped.width() / metersCanvas.width();
    const double scaleY = mapped.height() / metersCanvas.height();
    return QRectF(mapped.left() + scaleX * clip.left(), mapped.top() + scaleY * clip.top(), scaleX * clip.width(),
                  scaleY * clip.height());
}

double OrvBixMetersViewBase::needleAngle(double value)
{
    return radians((value * 2 - 1) * -90);
}

void OrvBixMetersViewBase::drawMain(DrawingContext& context, QRectF frame, ResizingBehavior0 resizing)
{
    context.beginCanvas(metersCanvas, resizing.apply(metersCanvas, frame, *this));

    context.saveGState();
    context.clip(metersCanvas);
    context.translateBy(metersCanvas.left(), metersCanvas.top());
    drawMetersView(context, QRectF(0, 0, metersCanvas.width(), metersCanvas.height()), ResizingBehavior::stretch);
    context.restoreGState();

    context.restoreGState();
}

void OrvBixMetersViewBase::drawMetersView(DrawingContext& context, QRectF frame, ResizingBehavior0 resizing)
{
    // Drawn into its own canvas (as drawMain draws it) the mapping is the identity and says nothing
    // about the view: the scale drawMain recorded stands.
    const QRectF mapped = isSameRect(frame, metersCanvas) ? resizing.apply(metersCanvas, frame)
                                                          : resizing.apply(metersCanvas, frame, *this);
    context.beginCanvas(metersCanvas, mapped);

    for (int band = 1; band <= bandCount; ++band) {
        const BandFields& fields = bandFields(band);
        context.saveGState();
        context.translateBy(meterCentreX[static_cast<std::size_t>(band - 1)], meterCentreY);
        context.scaleBy(meterScale, meterScale);

        // Clipped to the meter's rectangle and flipped, so that the symbol's bowl stands as a dome.
        context.saveGState();
        context.clip(meterRect);
        context.translateBy(meterRect.left(), meterRect.top());
        context.translateBy(0, meterRect.height());
        context.scaleBy(1, -1);
        drawSymbolMeter(context, QRectF(0, 0, meterRect.width(), meterRect.height()), ResizingBehavior::stretch,
                        this->*fields.threshold, this->*fields.meter1, this->*fields.meter2, this->*fields.meter3,
                        this->*fields.meter4);
        context.restoreGState();
        context.restoreGState();
    }

    context.restoreGState();
}

void OrvBixMetersViewBase::drawSymbolMeter(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                           double valueThreshold, double valueMeter1, double valueMeter2,
                                           double valueMeter3, double valueMeter4)
{
    context.beginCanvas(meterCanvas, resizing.apply(meterCanvas, frame));

    const Color faintContrast = colorContrast.withAlphaComponent(0.2);
    const Color channel1 = colorChannel1.withAlphaComponent(0.6);
    const Color channel2 = colorChannel2.withAlphaComponent(0.6);

    // 1. The scale outline, dashed (phase 0, 2 on, 3 off).
    drawScaleOutline(context);

    // 2, 3. The output marks: dots (1 long, 5 wide, round) just inside the rim.
    BezierPath mark2 = line({0.5, 87.52}, {0.5, 86.52});
    useRoundEnds(mark2, 5);
    strokeTurned(context, {103, 8.98}, valueMeter4, mark2, channel2, strokesInPieces);
    BezierPath mark1 = line({0.5, 87.51}, {0.5, 86.51});
    useRoundEnds(mark1, 5);
    strokeTurned(context, {103, 8.99}, valueMeter3, mark1, channel1, strokesInPieces);

    // 4, 5. The compression needles, the first channel's over the second's.
    BezierPath needle = line({0, 80}, {0, 0});
    useRoundEnds(needle, 4);
    strokeTurned(context, {103.5, 8.5}, valueMeter2, needle, channel2, strokesInPieces);
    strokeTurned(context, {103.5, 8.5}, valueMeter1, needle, channel1, strokesInPieces);

    // 6. The hub over the needles' pivot ends.
    context.fill(BezierPath::ovalIn(QRectF(98, 4, 10, 10)), colorContrast);

    // 7. The base line along the flat side.
    BezierPath base = line({3, 3}, {203, 3});
    base.lineWidth = 2;
    base.lineCapStyle = LineCap::round;
    base.lineJoinStyle = LineJoin::bevel;
    context.stroke(base, colorContrast);

    // 8. The threshold line over everything.
    BezierPath threshold = line({0.35, 90.5}, {0, 0});
    useRoundEnds(threshold, 4);
    strokeTurned(context, {103.5, 8.5}, valueThreshold, threshold, faintContrast, strokesInPieces);

    context.restoreGState();
}

void OrvBixMetersViewBase::drawScaleOutline(DrawingContext& context)
{
    if (!cachesOutline || !context.isDrawing()) {
        strokeDashedOutline(context, colorContrast);
        return;
    }
    QPainter& painter = context.painter();
    const QTransform transform = painter.deviceTransform();
    const double devicePixelRatio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;

    auto cached = outlineImages_.begin();
    while (cached != outlineImages_.end()
           && !(isSameTransform(cached->transform, transform) && cached->color == colorContrast
                && cached->devicePixelRatio == devicePixelRatio))
        ++cached;

    if (cached == outlineImages_.end()) {
        // Drawn as it would be drawn in place, moved by whole device pixels only, so that every
        // pixel comes out the same.
        const QRectF area = transform.mapRect(scaleOutline().bounds().adjusted(-2, -2, 2, 2));
        if (!(area.width() <= largestOutlineImage && area.height() <= largestOutlineImage)) {
            strokeDashedOutline(context, colorContrast);
            return;
        }
        const QRect pixels = DrawingContext::pixelsTouched(area);
        const QPoint origin = pixels.topLeft();
        // In the target's own pixel format where it is an image, so that faint pixels keep their
        // precision.
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        if (painter.device() != nullptr && painter.device()->devType() == QInternal::Image) {
            const QImage& target = *static_cast<const QImage*>(painter.device());
            if (target.hasAlphaChannel() && target.pixelFormat().premultiplied() == QPixelFormat::Premultiplied)
                format = target.format();
        }
        QImage image(pixels.size(), format);
        image.fill(Qt::transparent);
        {
            QPainter imagePainter(&image);
            imagePainter.setWorldTransform(transform * QTransform::fromTranslate(-origin.x(), -origin.y()));
            DrawingContext imageContext(imagePainter, &context.fonts());
            strokeDashedOutline(imageContext, colorContrast);
        }
        image.setDevicePixelRatio(devicePixelRatio);
        if (outlineImages_.size() >= outlineImagesKept)
            outlineImages_.erase(outlineImages_.begin());
        outlineImages_.push_back({transform, colorContrast, devicePixelRatio, origin, std::move(image)});
        cached = outlineImages_.end() - 1;
    }

    // Laid on pixel for pixel, under the clip in force.
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(cached->origin) / devicePixelRatio, cached->image);
    painter.restore();
}
