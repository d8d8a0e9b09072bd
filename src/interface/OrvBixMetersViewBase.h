#pragma once
// The meter drawing model: the passive object behind the editor's five band meters. The meter view
// owns one, writes its values and colours, and asks it to draw. Each meter is a half-round dial
// with two compression needles (first and second channel), two output marks near the rim and a
// faint threshold line, all turning about a hub at the middle of the flat side: a value of 0
// points left, 0.5 straight up, 1 right. Values are drawn as they are, outside 0 to 1 too; a value
// that is not a finite number leaves its element undrawn. Main thread only.
//
// Drawing routines take the context to draw into as their first argument; each maps its own design
// canvas into `frame` (see ResizingBehavior) and leaves the context's state as it found it.

#include "src/interface/ResizingBehavior.h"
#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/DrawingContext.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <vector>

class EditorControllerLink;
class Orv_Zelk_Pro_Extension_AudioUnit;

class OrvBixMetersViewBase {
public:
    using ResizingBehavior = ::ResizingBehavior;
    // The mode of the meters' own pass, which records its scale in this model.
    using ResizingBehavior0 = ::ResizingBehavior;
    using Color = drawing::Color;
    using DrawingContext = drawing::DrawingContext;

    static constexpr int bandCount = 5;

    OrvBixMetersViewBase() = default;
    OrvBixMetersViewBase(const OrvBixMetersViewBase&) = delete;
    OrvBixMetersViewBase& operator=(const OrvBixMetersViewBase&) = delete;

    // --- Back-link to the editor controller (a plain reference; the controller owns the view).
    EditorControllerLink* viewController = nullptr;

    // The controller's audio unit; null without a controller or before the unit exists. [main thread]
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit() const;

    // --- Colours. Only colorContrast (outline, hub, base line, and at alpha 0.2 the threshold line)
    // and the two channel colours (at alpha 0.6) are drawn.
    Color colorContrastInverted{1, 1, 1, 1};
    Color colorEmphasize{0.335, 0.439, 0.899, 1};
    Color colorContrast{0.78, 0.78, 0.78, 1};
    Color colorHotspots{0.678, 0.981, 0, 0.053};
    Color colorTransparent{0, 0, 0, 0};
    Color colorChannel1{0.76, 0.29, 0.29, 1};
    Color colorChannel2{0.234, 0.561, 0.172, 1};

    // --- The displayed values, band 1 to 5 (0 left end, 1 right end of a meter).
    double value1Threshold = 0.5; // the faint threshold line
    double value2Threshold = 0.5;
    double value3Threshold = 0.5;
    double value4Threshold = 0.5;
    double value5Threshold = 0.5;
    double value1Meter1 = 0.5; // first channel's compression needle
    double value2Meter1 = 0.5;
    double value3Meter1 = 0.5;
    double value4Meter1 = 0.5;
    double value5Meter1 = 0.5;
    double value1Meter2 = 0.5; // second channel's compression needle
    double value2Meter2 = 0.5;
    double value3Meter2 = 0.5;
    double value4Meter2 = 0.5;
    double value5Meter2 = 0.5;
    double value1Meter3 = 0.5; // first channel's output mark
    double value2Meter3 = 0.5;
    double value3Meter3 = 0.5;
    double value4Meter3 = 0.5;
    double value5Meter3 = 0.5;
    double value1Meter4 = 0.5; // second channel's output mark
    double value2Meter4 = 0.5;
    double value3Meter4 = 0.5;
    double value4Meter4 = 0.5;
    double value5Meter4 = 0.5;

    // The five values of one band as members, for code that walks the bands.
    using Value = double OrvBixMetersViewBase::*;
    struct BandFields {
        Value threshold, meter1, meter2, meter3, meter4;
    };
    // Band 1 to 5; any other band is a programming error (asserted). [any thread]
    static const BandFields& bandFields(int band);

    // --- The mapping of the last meter pass: view points per canvas point, and where the canvas
    // origin lies in the view.
    QSizeF viewScale{1, 1};
    QPointF viewOffset{0, 0};

    // The horizontal drawing scale of the last pass. [main thread]
    float getScalingFactor() const { return static_cast<float>(viewScale.width()); }

    // --- Drawing routines.

    // The five meters on the 512 x 384 canvas; records the scale of the mapping. [main thread]
    void drawMain(DrawingContext& context, QRectF frame = {0, 0, 512, 384},
                  ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);
    // Places the five meters (512 x 384), each clipped to its own rectangle
    // (centre x - 39.6, 60.25, 79.2, 40.5) with centre x 80, 168, 256, 344 and 432. [main thread]
    void drawMetersView(DrawingContext& context, QRectF frame = {0, 0, 512, 384},
                        ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);
    // One meter (206 x 106) from the values given, drawn as a bowl hanging from y = 3 with every
    // element pointing down at 0.5; its caller flips it into a dome. [main thread]
    void drawSymbolMeter(DrawingContext& context, QRectF frame = {0, 0, 206, 106},
                         ResizingBehavior resizing = ResizingBehavior::aspectFit, double valueThreshold = 0.5,
                         double valueMeter1 = 0.5, double valueMeter2 = 0.5, double valueMeter3 = 0.5,
                         double valueMeter4 = 0.5);

    // The rectangle on the 512 x 384 canvas that band 1 to 5's meter is clipped to: nothing of the
    // meter is drawn outside it, whatever its values. [any thread]
    static QRectF meterClipRect(int band);
    // The same rectangle in the coordinates of a view whose bounds are `frame`, mapped as drawMain
    // maps the canvas into it. [any thread]
    static QRectF meterClipRect(int band, const QRectF& frame, ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);

    // The rotation, in radians, of an element showing `value`: +pi/2 at 0, none at 0.5, -pi/2 at 1.
    // [any thread]
    static double needleAngle(double value);

    // Whether the dashed scale outlines come from images kept for the current view size: they never
    // change with the values, and rasterising their seventy-odd round-ended dashes is most of a
    // meter's drawing time. The pixels are the same either way.
    bool cachesOutline = true;
    // Whether needles and threshold lines are stroked in pieces of a few device pixels, each
    // clipped to whole pixels: filled whole, their spans are many enough for Qt to hand each fill
    // to its pool of threads, which costs far more than the filling. The pixels are the same
    // either way.
    bool strokesInPieces = true;

private:
    // The dashed scale outline, in the symbol canvas of the current context.
    void drawScaleOutline(DrawingContext& context);

    // The outline as drawn once under `transform` (symbol canvas to device pixels) in `color`, its
    // pixels starting at device pixel `origin`.
    struct OutlineImage {
        QTransform transform;
        Color color;
        double devicePixelRatio = 1;
        QPoint origin;
        QImage image;
    };
    std::vector<OutlineImage> outlineImages_;
};
