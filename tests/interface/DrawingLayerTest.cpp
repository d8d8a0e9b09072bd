// The drawing layer keeps the platform's drawing rules on top of QPainter.

#include "src/interface/OrvBixMetersViewBase.h"
#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/PluginFrameBaseEx.h"
#include "src/interface/drawing/BezierPath.h"
#include "src/interface/drawing/DrawingContext.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using drawing::arcSweep;
using drawing::BezierPath;
using drawing::Color;
using drawing::DrawingContext;
using drawing::Font;
using drawing::LineCap;
using drawing::LineJoin;
using drawing::TextAlignment;
using orv::test::colourAt;
using orv::test::countLitRuns;
using orv::test::inkBounds;
using orv::test::renderCanvas;
using orv::test::sameColour;

namespace {

// The test tables give angles in degrees; multiplying by this turns them into the radians the
// drawing calls take, so 90 * degrees is pi / 2.
constexpr double pi = std::numbers::pi;
// Fed to arcs, points, transforms, clips and colours to check that a non-finite number draws
// nothing, hits nothing or comes out transparent.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double degrees = pi / 180;
// The single colour every test draws with and then looks for. Its fourth component is alpha, as
// the grey(0.25, 0.5) check below shows.
const Color ink{0.9, 0.2, 0.1, 1};

// Angles are measured from +x. On a y-down image a positive angle turns clockwise on screen, the
// same convention as the arc cases.
QPointF onCircle(QPointF centre, double radius, double angle)
{
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The distance from `point` to the nearest point of the path, flattened into short lines.
double distanceToPath(const QPainterPath& path, QPointF point)
{
    // Start far away so the first segment always wins. A path with no segments at all comes back
    // 1e9, which the callers read as "nowhere near".
    double nearest = 1e9;
    // toSubpathPolygons flattens each subpath's curves into a polygon, so only straight segments
    // need measuring.
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        for (int index = 0; index + 1 < polygon.size(); ++index) {
            const QPointF a = polygon[index], b = polygon[index + 1];
            const QPointF ab = b - a;
            const double span = QPointF::dotProduct(ab, ab);
            // t is the projection of the point onto the segment, clamped so the nearest point
            // stays on it. For a = (0, 0), b = (10, 0) and point (15, 3), t = 1.5 clamps to 1,
            // giving (10, 0) and a distance of hypot(5, 3). A zero-length segment just uses a.
            const double t = span > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / span, 0.0, 1.0) : 0.0;
            nearest = std::min(nearest, distance(point, a + t * ab));
        }
    return nearest;
}

} // namespace

// arcSweep and BezierPath::arc must agree on the signed sweep in each case. The arc must also
// start and end on the circle, pass through its own middle rather than the opposite side, and have
// the length that sweep implies.
TEST(BezierPathArc, SweepsAndEndPointsFollowThePlatformRules)
{
    const QPointF centre(55, 60);
    const double radius = 41;
    struct Case {
        double start, end; // degrees, clockwise on screen from +x
        bool clockwise;
        double sweep; // degrees, signed
    };
    // Worked sweeps: -220 to -230 clockwise is 10 degrees behind the start, so it runs 350 and
    // lands on -220 + 350 = 130, the same direction as -230. Going anticlockwise, angles decrease,
    // so 40 to -220 is -260 and -90 to -60 is -330, ending at -420, the same as -60.
    const Case cases[] = {
        {-220, 40, true, 260},   // the knob track
        {-220, -90, true, 130},  // a half-way value arc
        {-90, -90, true, 0},     // equal angles sweep nothing
        {-220, -230, true, 350}, // an end behind the start runs round the rest of the circle
        {40, -220, false, -260}, // anticlockwise, through the top
        {-90, -60, false, -330},
        {0, 720, true, 360},     // a full turn or more: one full circle
        {-180, 0, true, 180},    // the upper half, left to right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        // arcSweep works in radians; dividing by degrees compares it against the table in degrees.
        EXPECT_NEAR(arcSweep(c.start * degrees, c.end * degrees, c.clockwise) / degrees, c.sweep, 1e-9);
        const BezierPath arc = BezierPath::arc(centre, radius, c.start * degrees, c.end * degrees, c.clockwise);
        const QPainterPath& path = arc.qtPath();
        EXPECT_LT(distance(path.pointAtPercent(0), onCircle(centre, radius, c.start * degrees)), 1e-9);
        // The end is taken from start + sweep, not from the table's end, because those can differ
        // by whole turns. 0 to 720 ends at 360, which is the same point as 0.
        const double last = (c.start + c.sweep) * degrees;
        EXPECT_LT(distance(arc.currentPoint(), onCircle(centre, radius, last)), 1e-9);
        if (c.sweep == 0) {
            EXPECT_EQ(path.elementCount(), 1); // only the move: nothing to stroke
        } else {
            // The arc passes half-way round in its own direction, not through the opposite side.
            const double middle = (c.start + c.sweep / 2) * degrees;
            EXPECT_LT(distanceToPath(path, onCircle(centre, radius, middle)), 0.05);
            // With 330, 350 or 360 degrees the opposite point sits within about 11 units of the
            // arc's ends, or on the arc itself, so the 10-unit gap is only checked for shorter
            // sweeps.
            if (std::abs(c.sweep) < 300) {
                EXPECT_GT(distanceToPath(path, onCircle(centre, radius, middle + pi)), 10);
            }
            // The expected length is radius times the sweep in radians, 41 * 260 * pi / 180 ≈ 186
            // for the knob track. The 0.2% tolerance leaves room for the curve approximation.
            EXPECT_NEAR(path.length(), radius * std::abs(c.sweep) * degrees, 0.002 * path.length());
        }
    }
    // A NaN angle leaves an arc that cannot be drawn, and an infinite end angle sweeps nothing.
    EXPECT_FALSE(BezierPath::arc(centre, radius, notANumber, 0, true).isDrawable());
    EXPECT_EQ(arcSweep(0, std::numeric_limits<double>::infinity(), true), 0);
}

// On a centre of (50, 50) with radius 10, the start angle -pi / 2 gives (50, 40) and the end angle
// 0 gives (60, 50). The line from (0, 0) must reach (50, 40) before the curve begins.
TEST(BezierPathArc, AnArcAfterAPointIsJoinedByALine)
{
    BezierPath path;
    path.move(QPointF(0, 0));
    path.addArc(QPointF(50, 50), 10, -pi / 2, 0, true);
    const QPainterPath& qt = path.qtPath();
    // At least the move, the joining line and one curve segment.
    ASSERT_GE(qt.elementCount(), 3);
    EXPECT_TRUE(qt.elementAt(1).isLineTo());
    EXPECT_EQ(QPointF(qt.elementAt(1)), QPointF(50, 40));
    EXPECT_LT(distance(path.currentPoint(), QPointF(60, 50)), 1e-9);
}

TEST(BezierPath, HitTestsAndNonFiniteNumbers)
{
    const BezierPath empty;
    EXPECT_FALSE(empty.contains(QPointF(0, 0)));
    const BezierPath box = BezierPath::rect(QRectF(10, 20, 30, 40));
    // The top-left corner counts as inside, and so does a point just short of the far edges at x =
    // 40 and y = 60.
    EXPECT_TRUE(box.contains(QPointF(10, 20)));
    EXPECT_TRUE(box.contains(QPointF(39.9, 59.9)));
    EXPECT_FALSE(box.contains(QPointF(40.1, 30)));
    EXPECT_FALSE(box.contains(QPointF(notANumber, 30)));
    EXPECT_FALSE(BezierPath::rect(QRectF(10, 20, 0, 40)).contains(QPointF(10, 30))); // no area, no hit
    // A negative width still covers x = 10 to 40, so the rectangle is treated by its area, not its
    // signed size.
    EXPECT_TRUE(BezierPath::rect(QRectF(40, 20, -30, 40)).contains(QPointF(20, 30)));

    // One NaN point anywhere spoils the whole path: it neither hits nor inks, even though the
    // rectangle part is finite.
    BezierPath broken = BezierPath::rect(QRectF(0, 0, 10, 10));
    broken.addLine(QPointF(notANumber, 5));
    EXPECT_FALSE(broken.isDrawable());
    EXPECT_FALSE(broken.contains(QPointF(5, 5)));
    const QImage image = renderCanvas({20, 20}, 2, [&](DrawingContext& context) { context.fill(broken, ink); });
    EXPECT_TRUE(inkBounds(image, 2).isEmpty());
}

TEST(DrawingContext, StrokesUseButtCapsAndMiterJoinsUnlessThePathSaysOtherwise)
{
    // An open corner: a line from (10, 20) to (40, 20), then down to (40, 40); width 4.
    const auto corner = [](LineCap cap, LineJoin join) {
        BezierPath path;
        path.move(QPointF(10, 20));
        path.addLine(QPointF(40, 20));
        path.addLine(QPointF(40, 40));
        path.lineWidth = 4;
        path.lineCapStyle = cap;
        path.lineJoinStyle = join;
        return path;
    };
    const double scale = 4;
    // The path is built here without setting cap or join, unlike corner, so the context's own
    // defaults are what get drawn.
    const QImage platformDefault = renderCanvas({60, 60}, scale, [&](DrawingContext& context) {
        BezierPath path;
        path.move(QPointF(10, 20));
        path.addLine(QPointF(40, 20));
        path.addLine(QPointF(40, 40));
        path.lineWidth = 4;
        context.stroke(path, ink);
    });
    // Butt: the line stops at its end point. Miter: the outer corner is square.
    EXPECT_TRUE(sameColour(colourAt(platformDefault, scale, {10.5, 20}), ink));
    EXPECT_EQ(colourAt(platformDefault, scale, {9.5, 20}).alpha, 0);
    // A miter fills the outer corner square out to (42, 18). A round join covers only radius 2
    // around (40, 20), and hypot(1.7, 1.7) ≈ 2.4 falls outside it. A bevel cuts the corner along x
    // - y = 22, and (41.7, 18.3) gives 23.4, so it falls outside that too.
    EXPECT_TRUE(sameColour(colourAt(platformDefault, scale, {41.6, 18.4}), ink));

    const QImage rounded = renderCanvas({60, 60}, scale, [&](DrawingContext& context) {
        context.stroke(corner(LineCap::round, LineJoin::round), ink);
    });
    EXPECT_TRUE(sameColour(colourAt(rounded, scale, {9, 20}), ink));          // the round cap reaches past the end
    EXPECT_EQ(colourAt(rounded, scale, {41.7, 18.3}).alpha, 0);               // and the corner is rounded off
    const QImage beveled = renderCanvas({60, 60}, scale, [&](DrawingContext& context) {
        context.stroke(corner(LineCap::square, LineJoin::bevel), ink);
    });
    EXPECT_TRUE(sameColour(colourAt(beveled, scale, {9, 20}), ink));
    EXPECT_EQ(colourAt(beveled, scale, {41.7, 18.3}).alpha, 0);
}

TEST(DrawingContext, ClipsIntersectAndStatesRestore)
{
    const double scale = 2;
    const QImage image = renderCanvas({60, 60}, scale, [&](DrawingContext& context) {
        context.saveGState();
        context.clip(QRectF(0, 0, 30, 30));
        context.saveGState();
        context.clip(QRectF(20, 20, 30, 30)); // only (20, 20) to (30, 30) is left
        context.fill(BezierPath::rect(QRectF(0, 0, 60, 60)), ink);
        context.restoreGState();
        EXPECT_EQ(context.savedStateCount(), 1);
        context.restoreGState();
        context.restoreGState(); // one too many: ignored
        EXPECT_EQ(context.savedStateCount(), 0);
        context.fill(BezierPath::rect(QRectF(50, 50, 10, 10)), ink); // no clip any more
    });
    // The search stops at 45 so the fill at (50, 50) after the restore is not counted. The only
    // ink inside is the intersection of the two clips.
    EXPECT_EQ(inkBounds(image, scale, QRectF(0, 0, 45, 45)), QRectF(20, 20, 10, 10));
    EXPECT_TRUE(sameColour(colourAt(image, scale, {55, 55}), ink));
}

namespace {

// Every message Qt prints while it lives, instead of the console.
class QtMessages {
public:
    // Keeps the handler that was installed before so the destructor can put it back.
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::record); }
    ~QtMessages()
    {
        // Put the earlier handler back first, then empty the shared list so the next instance
        // starts with no messages.
        qInstallMessageHandler(previous_);
        received().clear();
    }
    // Copying is forbidden because each copy's destructor would reinstall the handler and clear
    // the list again.
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // A function-local static shared by every instance. The handler is a plain function pointer
    // and cannot reach an object.
    static std::vector<std::string>& received()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    // Only the message text is kept; its type and source context are ignored.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        received().push_back(message.toStdString());
    }
    QtMessageHandler previous_;
};

} // namespace

TEST(DrawingContext, APainterThatIsNotPaintingDrawsNothingAndHearsNothing)
{
    QtMessages messages;
    // Constructed without a device, this painter is never active. Every call below must be a quiet
    // no-op on it.
    QPainter idle;
    {
        DrawingContext context(idle);
        context.beginCanvas(QRectF(0, 0, 512, 384), QRectF(0, 0, 1024, 768));
        context.saveGState();
        context.translateBy(5, 5);
        context.clip(QRectF(0, 0, 10, 10));
        context.setLineDash(0, {2, 2});
        EXPECT_FALSE(context.isDrawing());
        context.fill(BezierPath::rect(QRectF(0, 0, 10, 10)), ink);
        context.stroke(BezierPath::rect(QRectF(0, 0, 10, 10)), ink);
        BezierPath line;
        line.move({0, 0});
        line.addLine({3, 400});
        // A tall line from (0, 0) to (3, 400) crosses many device rows, so band stroking has
        // several bands to skip.
        context.strokeInRowBands(line, ink);
        context.drawText("x", QRectF(0, 0, 10, 10), Font::helveticaNeue(8), ink, TextAlignment::left);
        context.restoreGState();
        EXPECT_EQ(context.savedStateCount(), 1);
        context.restoreGState();
        context.restoreGState(); // one too many: ignored
        // This save is never matched. Destroying the context with a state still saved must also
        // stay silent, which the message check at the end covers.
        context.saveGState(); // left for the context's end to restore
    }
    {
        // Whole passes of the drawn views.
        DrawingContext context(idle);
        // Whole drawing passes of these views go through the inactive context. Each pass must
        // leave no saved state behind.
        OrvZelkProViewBase panel;
        panel.drawMain(context);
        OrvBixMetersViewBase meters;
        meters.drawMain(context);
        PluginFrameBaseEx frame;
        frame.draw(context);
        EXPECT_EQ(context.savedStateCount(), 0);
    }
    EXPECT_FALSE(idle.isActive());
    // Nothing Qt printed during any of the calls above.
    EXPECT_EQ(messages.received(), std::vector<std::string>{});
}

TEST(DrawingContext, ANonFiniteTransformDrawsNothingUntilItsStateIsRestored)
{
    const double scale = 2;
    // Each value of which breaks the state one way: a NaN translation, an infinite scale, a NaN
    // rotation or a NaN clip.
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        const QImage image = renderCanvas({40, 20}, scale, [&](DrawingContext& context) {
            context.saveGState();
            if (which == 0)
                context.translateBy(notANumber, 0);
            if (which == 1)
                context.scaleBy(1, std::numeric_limits<double>::infinity());
            if (which == 2)
                context.rotate(notANumber);
            if (which == 3)
                context.clip(QRectF(0, 0, notANumber, 10));
            EXPECT_FALSE(context.isDrawing());
            context.fill(BezierPath::rect(QRectF(0, 0, 10, 10)), ink);
            context.drawText("x", QRectF(0, 0, 10, 10), Font::helveticaNeue(8), ink, TextAlignment::left);
            // Restoring returns to a finite state, so only the second fill, at x = 20 to 30, may
            // leave ink.
            context.restoreGState();
            context.fill(BezierPath::rect(QRectF(20, 0, 10, 10)), ink);
        });
        EXPECT_EQ(inkBounds(image, scale), QRectF(20, 0, 10, 10));
    }
}

TEST(DrawingContext, ZeroLengthDashesWithRoundCapsDrawDots)
{
    // A line 181 units long with dashes of length 0 every 4 units: dots at 0, 4, ..., 180.
    const double scale = 4;
    const QImage image = renderCanvas({200, 20}, scale, [&](DrawingContext& context) {
        context.saveGState();
        // Dashes of length 0 every 4 units, as the comment above describes. Only the round cap
        // gives each dot its width.
        context.setLineDash(0, {0, 4});
        BezierPath line;
        line.move(QPointF(10, 10));
        line.addLine(QPointF(191, 10));
        line.lineWidth = 2;
        line.lineCapStyle = LineCap::round;
        context.stroke(line, ink);
        context.restoreGState();
        BezierPath solid; // the dash ended with its state
        solid.move(QPointF(10, 16));
        solid.addLine(QPointF(190, 16));
        solid.lineWidth = 2;
        context.stroke(solid, ink);
    });
    std::vector<QPointF> dotted, solid;
    // The samples run 0.1 apart from x = 5 to 195, past both ends, so every dot and the ends of
    // the solid line are crossed.
    for (double x = 5; x <= 195; x += 0.1) {
        dotted.emplace_back(x, 10);
        solid.emplace_back(x, 16);
    }
    // 180 / 4 + 1 = 46 dots, at x = 10, 14, ..., 190. Each is radius 1 and 4 apart, leaving gaps
    // of 2 that break the runs.
    EXPECT_EQ(countLitRuns(image, scale, dotted), 46);
    EXPECT_EQ(countLitRuns(image, scale, solid), 1);
    // x = 50 is 10 + 40, the eleventh dot. x = 52 is 2 units from both 50 and 54, beyond either
    // dot's radius.
    EXPECT_TRUE(sameColour(colourAt(image, scale, {50, 10}), ink));   // a dot centre
    EXPECT_EQ(colourAt(image, scale, {52, 10}).alpha, 0);             // between two dots
}

TEST(Color, AlphaIsReplacedAndComponentsAreKeptExactly)
{
    const Color contrast{0.78, 0.78, 0.78, 0.5};
    // Only alpha changes, and the other components compare exactly equal.
    EXPECT_EQ(contrast.withAlphaComponent(0.8), (Color{0.78, 0.78, 0.78, 0.8}));
    EXPECT_EQ(Color::lightGray(), Color::grey(2.0 / 3.0));
    EXPECT_EQ(Color::grey(0.25, 0.5), (Color{0.25, 0.25, 0.25, 0.5}));
    // Out-of-range components are clamped to 0..1 when converted, so 1.5 becomes 1, -0.5 becomes 0
    // and an alpha of 2 becomes 1. A NaN component gives a fully transparent colour.
    const QColor clamped = Color{1.5, -0.5, 0.5, 2}.toQColor();
    EXPECT_EQ(clamped.redF(), 1.0f);
    EXPECT_EQ(clamped.greenF(), 0.0f);
    EXPECT_EQ(clamped.alphaF(), 1.0f);
    EXPECT_EQ((Color{notANumber, 0, 0, 1}.toQColor().alpha()), 0);
}

TEST(DrawingContext, TextIsCentredInItsBoxAndNeverShowsOutsideIt)
{
    const double scale = 4;
    const QRectF box(20, 10, 60, 20);
    const Font font = Font::helveticaNeue(10);
    const QImage centred = renderCanvas({100, 40}, scale, [&](DrawingContext& context) {
        context.drawText("HHH", box, font, ink, TextAlignment::center);
    });
    const QRectF letters = inkBounds(centred, scale);
    ASSERT_FALSE(letters.isEmpty());
    EXPECT_NEAR(letters.center().x(), box.center().x(), 0.5);
    // The vertical tolerance of 15% of the size allows for capitals' ink sitting about the block's
    // middle rather than exactly on it.
    EXPECT_NEAR(letters.center().y(), box.center().y(), 0.15 * font.size); // capitals about the block's middle
    // The text's strongest pixel inside the box must be ink itself, not a lighter blend.
    EXPECT_TRUE(sameColour(orv::test::strongestInk(centred, scale, box), ink));

    const QImage left = renderCanvas({100, 40}, scale, [&](DrawingContext& context) {
        context.drawText("HHH", box, font, ink, TextAlignment::left);
    });
    const QImage right = renderCanvas({100, 40}, scale, [&](DrawingContext& context) {
        context.drawText("HHH", box, font, ink, TextAlignment::right);
    });
    // 1.5 units of slack allow for the side bearing of the H.
    EXPECT_NEAR(inkBounds(left, scale).left(), box.left(), 1.5);
    EXPECT_NEAR(inkBounds(right, scale).right(), box.right(), 1.5);

    // Far too much text for the box: it wraps, is centred on the height of all its lines, and
    // whatever does not fit is cut off at the box's edges.
    const QImage overflowing = renderCanvas({100, 40}, scale, [&](DrawingContext& context) {
        context.drawText("WWWWWWWWWWWWWWWWWWWWWWWW MMMMMMMM", box, font, ink, TextAlignment::center);
    });
    const QRectF spill = inkBounds(overflowing, scale, {}, 0.02);
    ASSERT_FALSE(spill.isEmpty());
    EXPECT_GE(spill.left(), box.left());
    EXPECT_GE(spill.top(), box.top());
    EXPECT_LE(spill.right(), box.right());
    EXPECT_LE(spill.bottom(), box.bottom());
    // Ink over more than 18 of the box's 20 units means the wrapped block is centred on its height
    // and overflows both ways, not just downward.
    EXPECT_GT(spill.height(), 0.9 * box.height()); // lines above and below the middle both show
}

TEST(DrawingContext, TextWrapsAtWordsInsideLongWordsAndAtLineFeeds)
{
    // The image exists only so the painter is active; textHeight measures without drawing.
    QImage image(10, 10, QImage::Format_RGBA64_Premultiplied);
    QPainter painter(&image);
    DrawingContext context(painter);
    const Font font = Font::helveticaNeue(10);
    // Lines of 0.952 em above and 0.213 em below the baseline, the metrics the panel's boxes were
    // designed for, whatever the embedded face's own.
    const double line = context.textHeight("S", 200, font);
    // One line is 10 * 1.165 = 11.65 units, so the three lines split by two line feeds come to
    // 34.95.
    EXPECT_NEAR(line, 10 * (0.952 + 0.213), 1e-9);
    EXPECT_DOUBLE_EQ(context.textHeight("LoPass\n0.0hz - \n2400hz", 200, font), 3 * line);
    EXPECT_DOUBLE_EQ(context.textHeight("two words", 200, font), line);
    // At width 30 and size 10, "two words" no longer fits on one line and breaks at the space.
    EXPECT_DOUBLE_EQ(context.textHeight("two words", 30, font), 2 * line);
    // Only a lower bound, since how many pieces the long word breaks into depends on the glyph
    // widths.
    EXPECT_GE(context.textHeight("Supercalifragilistic", 30, font), 2 * line); // a word wider than the box breaks
    // Empty text measures zero, not one empty line.
    EXPECT_EQ(context.textHeight("", 30, font), 0);
}

TEST(DrawingContext, FontSizesAreInDrawingUnitsOnEveryDevice)
{
    // The same text at size 20 drawn on images of 96 and 300 dots per inch has the same height.
    std::vector<double> heights;
    for (double dpi : {96.0, 300.0}) {
        const QImage image = renderCanvas({100, 40}, 1, [&](DrawingContext& context) {
            context.drawText("H", QRectF(0, 0, 100, 40), Font::helveticaNeue(20), ink, TextAlignment::left);
        }, dpi);
        heights.push_back(inkBounds(image, 1).height());
    }
    EXPECT_NEAR(heights[0], heights[1], 1.0);
    // 20 * 0.72 = 14.4 units, with 2 units of slack for antialiased edges.
    EXPECT_NEAR(heights[0], 20 * 0.72, 2.0); // the capital height of the regular face is 0.72 em
}

// A stroke cut into bands of device rows leaves the pixels of the whole stroke: upright, slanted
// and shallow lines, curves and dashes, at whole and fractional scales and offsets, turned, in the
// window's pixel format and a deeper one.
TEST(DrawingContext, AStrokeInRowBandsGivesThePixelsOfTheWholeStroke)
{
    const auto line = [](QPointF from, QPointF to, double width, LineCap cap) {
        BezierPath path;
        path.move(from);
        path.addLine(to);
        path.lineWidth = width;
        path.lineCapStyle = cap;
        return path;
    };
    BezierPath curve;
    curve.move({10, 90});
    curve.addCurve({90, 10}, {10, 10}, {90, 90});
    curve.lineWidth = 3;
    const BezierPath paths[] = {line({40.3, 0}, {40.3, 55}, 2, LineCap::butt),
                                line({50, 80}, {58, 4}, 4, LineCap::round),
                                line({5, 40}, {95, 52}, 4, LineCap::round), curve,
                                line({5, 30.5}, {95, 30.5}, 3, LineCap::square),
                                line({20, 10}, {60, 90}, 2, LineCap::butt)};
    struct Mapping {
        double scale;
        QPointF offset;
        double turn; // degrees
    };
    // These include a fractional scale of 1.71875, fractional offsets, and turns of 30, 90 and 180
    // degrees, with offsets that move the turned drawing away from the image's top-left edges.
    const Mapping mappings[] = {{1, {0, 0}, 0}, {1.71875, {0.3, 0.7}, 0}, {2.5, {3, 1.25}, 0}, {2, {100, 0}, 30}, {1.5, {200, 0.5}, 90}, {1.25, {200, 230}, 180}};
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64_Premultiplied};
    for (std::size_t p = 0; p < std::size(paths); ++p)
        for (const Mapping& mapping : mappings)
            for (QImage::Format format : formats)
                for (bool dashed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "path " << p << " scale " << mapping.scale << " turn "
                                                    << mapping.turn << " format " << format << " dashed " << dashed);
                    // Each call draws into a fresh transparent image, so the two results can be
                    // compared pixel for pixel.
                    const auto draw = [&](bool inBands) {
                        QImage image(260, 260, format);
                        image.fill(Qt::transparent);
                        QPainter painter(&image);
                        DrawingContext context(painter);
                        context.translateBy(mapping.offset.x(), mapping.offset.y());
                        context.scaleBy(mapping.scale, mapping.scale);
                        context.rotate(mapping.turn * degrees);
                        if (dashed)
                            context.setLineDash(1, {5, 3});
                        if (inBands)
                            context.strokeInRowBands(paths[p], ink.withAlphaComponent(0.6));
                        else
                            context.stroke(paths[p], ink.withAlphaComponent(0.6));
                        // Band stroking must leave no saved state behind.
                        EXPECT_EQ(context.savedStateCount(), 0);
                        return image;
                    };
                    const QImage whole = draw(false);
                    // Without this check, two blank images would pass the comparison trivially.
                    EXPECT_GT(inkBounds(whole, 1).width(), 0);
                    // QImage equality compares every pixel exactly, so the banded stroke must
                    // match to the last bit.
                    EXPECT_TRUE(draw(true) == whole);
                }
}

TEST(DrawingContext, PixelsTouchedRoundOutwardWithOneToSpare)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF area;
        QRect pixels;
    };
    // Worked cases: 10.5 to 13.5 floors to 10 and ceils to 14, and one spare on each side gives 9
    // to 15, width 6. In y, 20.25 to 21.75 gives 19 to 23, height 4. For -2.5 to -1.5, flooring
    // gives -3 and then -4, where truncation would give -2. Non-finite areas and ones beyond int
    // range give an empty rectangle.
    const Case cases[] = {
        {{10, 20, 30, 40}, {9, 19, 32, 42}},         // on whole pixels: one more on every side
        {{10.5, 20.25, 3, 1.5}, {9, 19, 6, 4}},      // 10.5 to 13.5, 20.25 to 21.75
        {{-2.5, -0.1, 1, 0.2}, {-4, -2, 4, 4}},      // below zero, floor not truncation
        {{notANumber, 0, 1, 1}, {}},
        {{0, 0, infinity, 1}, {}},
        {{1e300, 0, 1, 1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawingContext::pixelsTouched(c.area), c.pixels) << c.area.x() << ", " << c.area.y();
}
