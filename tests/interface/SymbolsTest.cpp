// The panel's symbols, drawn headlessly into frames of two sizes and probed pixel by pixel.

#include "src/interface/OrvZelkProViewBase.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>

using drawing::Color;
using drawing::DrawingContext;
using orv::test::colourAt;
using orv::test::countLitRuns;
using orv::test::sameColour;
using orv::test::strongestInk;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto aspectFit = ResizingBehavior::aspectFit;
constexpr auto stretch = ResizingBehavior::stretch;

// Distinct colours for the two the symbols read; the contrast is half transparent, so a colour
// "at alpha a" (replaced) and a colour "as stored" tell apart.
const Color emphasize{0.9, 0.2, 0.1, 1};
const Color contrast{0.1, 0.6, 0.9, 0.5};
const Color clear{0, 0, 0, 0};

// `top` painted over `bottom` (source over).
Color over(const Color& top, const Color& bottom)
{
    const double alpha = top.alpha + bottom.alpha * (1 - top.alpha);
    if (alpha == 0)
        return clear;
    const auto mix = [&](double a, double b) { return (a * top.alpha + b * bottom.alpha * (1 - top.alpha)) / alpha; };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), alpha};
}

// Whether `ink` is nearer the emphasis colour (lit) or the contrast colour (unlit), as expected.
::testing::AssertionResult nearer(const Color& ink, bool lit)
{
    const auto distance = [&](const Color& to) {
        return std::hypot(ink.red - to.red, ink.green - to.green, ink.blue - to.blue);
    };
    const double toEmphasis = distance(emphasize), toContrast = distance(contrast);
    if (ink.alpha > 0.3 && (lit ? toEmphasis < 0.15 && toContrast > 0.5 : toContrast < 0.15 && toEmphasis > 0.5))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink (" << ink.red << ", " << ink.green << ", " << ink.blue << ", "
                                         << ink.alpha << ") is not " << (lit ? "lit" : "unlit");
}

// The two sizes every symbol is checked at: device pixels per canvas point.
constexpr double sizes[] = {2, 5};

class Symbols : public ::testing::Test {
protected:
    Symbols()
    {
        model.colorEmphasize = emphasize;
        model.colorContrast = contrast;
    }

    // Draws a symbol whose canvas is `canvas` into the frame canvas x scale of an image of that size
    // (the symbol maps itself with aspectFit), checking that it leaves the context's state as it
    // found it.
    QImage draw(QSizeF canvas, double scale, const std::function<void(DrawingContext&, QRectF)>& routine)
    {
        texts.clear();
        return orv::test::renderCanvas(canvas * scale, 1, [&](DrawingContext& context) {
            context.setTextObserver([this](const QString& text, const QRectF& box) { texts.push_back({text, box}); });
            const QTransform before = context.painter().worldTransform();
            routine(context, QRectF(QPointF(0, 0), canvas * scale));
            EXPECT_EQ(context.savedStateCount(), 0);
            EXPECT_EQ(context.painter().worldTransform(), before);
            EXPECT_FALSE(context.painter().hasClipping());
        });
    }

    OrvZelkProViewBase model;
    std::vector<std::pair<QString, QRectF>> texts;
};

} // namespace

TEST_F(Symbols, SwitchColoursFollowItsFlag)
{
    for (double scale : sizes)
        for (bool isActive : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", active " << isActive);
            const QImage image = draw({50, 18}, scale, [&](DrawingContext& context, QRectF frame) {
                model.drawSymbolButton(context, frame, aspectFit, isActive, "BYPASS");
            });
            const Color switchColor = isActive ? emphasize : contrast;
            EXPECT_TRUE(sameColour(colourAt(image, scale, {1, 9}), switchColor));   // outline, left side
            EXPECT_TRUE(sameColour(colourAt(image, scale, {25, 1}), switchColor));  // outline, top
            EXPECT_TRUE(sameColour(colourAt(image, scale, {5, 9}), clear));         // not filled
            EXPECT_TRUE(sameColour(strongestInk(image, scale, {8, 4, 34, 10}), switchColor, 0.03)); // caption
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].first, "BYPASS");
            EXPECT_EQ(texts[0].second, QRectF(1 * scale, 1 * scale, 48 * scale, 16 * scale));
        }
}

TEST_F(Symbols, ModeButtonIsAFaintPlateWithItsText)
{
    for (double scale : sizes) {
        const QImage image = draw({50, 18}, scale, [&](DrawingContext& context, QRectF frame) {
            model.drawSymbolButton2(context, frame, aspectFit, "mid-side/link");
        });
        EXPECT_TRUE(sameColour(colourAt(image, scale, {3, 9}), emphasize.withAlphaComponent(0.1)));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {0.5, 9}), clear)); // no outline
        EXPECT_TRUE(sameColour(strongestInk(image, scale, {4, 4, 42, 10}), emphasize, 0.03));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].first, "mid-side/link");
    }
}

TEST_F(Symbols, MacroColoursFollowTheOption)
{
    for (double scale : sizes)
        for (bool isOptionOn : {true, false}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", option " << isOptionOn);
            const QImage image = draw({280, 19}, scale, [&](DrawingContext& context, QRectF frame) {
                model.drawSymbolMacro(context, frame, aspectFit, isOptionOn);
            });
            const Color optionColor = isOptionOn ? emphasize : contrast.withAlphaComponent(0.2);
            const Color muted = contrast.withAlphaComponent(0.8);
            EXPECT_TRUE(sameColour(colourAt(image, scale, {140, 3.5}), optionColor));  // dot
            EXPECT_TRUE(sameColour(colourAt(image, scale, {143.3, 3.5}), muted, 0.03)); // its outline
            EXPECT_TRUE(sameColour(colourAt(image, scale, {200, 3.5}), optionColor));  // right bracket
            EXPECT_TRUE(sameColour(colourAt(image, scale, {264.5, 9}), optionColor));
            EXPECT_TRUE(sameColour(colourAt(image, scale, {60, 3.5}), optionColor));   // left bracket
            EXPECT_TRUE(sameColour(colourAt(image, scale, {16.5, 9}), optionColor));
            EXPECT_TRUE(sameColour(colourAt(image, scale, {135, 3.5}), clear));        // the gap by the dot
            EXPECT_TRUE(sameColour(colourAt(image, scale, {20, 9}), clear));
            EXPECT_TRUE(sameColour(strongestInk(image, scale, {129, 10, 22, 9}), muted, 0.03));
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].first, "macro");
        }
}

namespace {

const QPointF knobCentre(55, 60);

QPointF onTrack(double degrees, double radius = 41)
{
    return {knobCentre.x() + radius * std::cos(degrees * pi / 180), knobCentre.y() + radius * std::sin(degrees * pi / 180)};
}

// Where the pointer's triangle has its centroid for a value: (-0.5, -36.5) in the knob's frame,
// turned clockwise by (2v - 1) x 130 degrees.
QPointF pointerCentre(double value)
{
    const double turn = (2 * value - 1) * 130 * pi / 180;
    const QPointF local(-0.5, -36.5);
    return knobCentre + QPointF(local.x() * std::cos(turn) - local.y() * std::sin(turn),
                                local.x() * std::sin(turn) + local.y() * std::cos(turn));
}

// The track's dots sit every 4 points along the arc from -220 degrees; these are the angles half-way
// between two neighbours, where only the value arc can show.
std::vector<double> anglesBetweenDots()
{
    std::vector<double> angles;
    const double step = 4.0 / 41 * 180 / pi;
    for (int k = 0; k < 46; ++k)
        angles.push_back(-220 + (k + 0.5) * step);
    return angles;
}

int countTrackDots(const QImage& image, double scale)
{
    std::vector<QPointF> walk;
    for (double angle = -225; angle <= 45; angle += 0.05)
        walk.push_back(onTrack(angle));
    return countLitRuns(image, scale, walk);
}

} // namespace

TEST_F(Symbols, KnobPointerAndValueArcFollowTheValue)
{
    struct Case {
        bool bipolar;
        double value;
        double arcFrom, arcTo; // degrees; equal: no arc
        const char* text;
    };
    const Case cases[] = {
        {false, 0, -220, -220, "0"},  {false, 0.125, -220, -187.5, "13"}, {false, 0.5, -220, -90, "50"},
        {false, 1, -220, 40, "100"},  {true, 0.5, -90, -90, "50"},        {true, 0.6, -90, -64, "60"},
        {true, 0.4, -116, -90, "40"}, {true, 1, -90, 40, "100"},          {true, 0, -220, -90, "0"},
        {true, 0.125, -187.5, -90, "13"},
    };
    for (double scale : sizes)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (c.bipolar ? ", bipolar " : ", unipolar ")
                                            << c.value);
            const QImage image = draw({110, 110}, scale, [&](DrawingContext& context, QRectF frame) {
                if (c.bipolar)
                    model.drawSymbolKnobBiDi(context, frame, aspectFit, false, false, c.value, "gain");
                else
                    model.drawSymbolKnobUni(context, frame, aspectFit, false, false, c.value, "attack");
            });
            EXPECT_TRUE(sameColour(colourAt(image, scale, pointerCentre(c.value)), emphasize));
            for (double elsewhere : {0.0, 0.5, 1.0})
                if (std::abs(elsewhere - c.value) > 0.2) {
                    EXPECT_TRUE(sameColour(colourAt(image, scale, pointerCentre(elsewhere)), clear));
                }
            for (double angle : anglesBetweenDots()) {
                if (std::abs(angle - c.arcFrom) < 1.5 || std::abs(angle - c.arcTo) < 1.5)
                    continue; // too close to an end to call
                const bool lit = angle > c.arcFrom && angle < c.arcTo;
                EXPECT_TRUE(sameColour(colourAt(image, scale, onTrack(angle)),
                                       lit ? emphasize.withAlphaComponent(0.7) : clear, 0.02))
                    << "at " << angle << " degrees";
            }
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].first, c.text);
            const QRectF valueBox = c.bipolar ? QRectF(5, 100, 99, 10) : QRectF(6, 99, 98, 10);
            EXPECT_EQ(texts[0].second, QRectF(valueBox.topLeft() * scale, valueBox.size() * scale));
            EXPECT_EQ(texts[1].first, c.bipolar ? "gain" : "attack");
            EXPECT_EQ(texts[1].second, QRectF(6 * scale, 1 * scale, 98 * scale, 12 * scale));
        }
}

TEST_F(Symbols, KnobTrackHasItsFortySevenDots)
{
    // The track is 41 x 260 x pi / 180 = 186.05 points long: dots at 0, 4, ..., 184.
    for (double scale : sizes)
        for (bool bipolar : {false, true}) {
            const QImage image = draw({110, 110}, scale, [&](DrawingContext& context, QRectF frame) {
                if (bipolar) // no value arc at one half
                    model.drawSymbolKnobBiDi(context, frame, aspectFit, false, false, 0.5, "gain");
                else // none at zero
                    model.drawSymbolKnobUni(context, frame, aspectFit, false, false, 0, "attack");
            });
            EXPECT_EQ(countTrackDots(image, scale), 47) << "scale " << scale;
            EXPECT_TRUE(sameColour(colourAt(image, scale, onTrack(-220)), contrast.withAlphaComponent(0.8)));
            EXPECT_TRUE(sameColour(colourAt(image, scale, onTrack(-220 + 184.0 / 41 * 180 / pi)),
                                   contrast.withAlphaComponent(0.8)));
        }
}

TEST_F(Symbols, KnobStateColourHaloAndBody)
{
    for (double scale : sizes)
        for (bool isActive : {false, true})
            for (bool isEmphasized : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", active " << isActive << ", emphasized "
                                                << isEmphasized);
                const QImage image = draw({110, 110}, scale, [&](DrawingContext& context, QRectF frame) {
                    model.drawSymbolKnobUni(context, frame, aspectFit, isActive, isEmphasized, 0.5, "threshold");
                });
                const Color state = isActive ? emphasize : contrast;
                const Color halo = isEmphasized ? contrast.withAlphaComponent(0.2) : clear;
                EXPECT_TRUE(sameColour(strongestInk(image, scale, {6, 1, 98, 12}), state, 0.03)); // label
                EXPECT_TRUE(sameColour(strongestInk(image, scale, {6, 99, 98, 10}), state, 0.03)); // value
                if (!isEmphasized) {
                    // The ring, alone at radius 30 to the right; its colour shows in every pixel it covers.
                    const Color ring = strongestInk(image, scale, {84.6, 59.6, 0.8, 0.8});
                    EXPECT_TRUE(sameColour(ring.withAlphaComponent(1), state.withAlphaComponent(1), 0.02));
                }
                EXPECT_TRUE(sameColour(colourAt(image, scale, {55, 95}), halo));         // below the ring
                EXPECT_TRUE(sameColour(colourAt(image, scale, knobCentre), over(clear, halo))); // open hub
                // The body's band, under the pointer: filled with the contrast, then stroked at 0.8 over it.
                const Color body = colourAt(image, scale, {55, 60 - 23.45});
                EXPECT_TRUE(sameColour(body.withAlphaComponent(1), contrast.withAlphaComponent(1)));
                EXPECT_GE(body.alpha, 0.8 - 0.01);
                EXPECT_LE(body.alpha, over(over(contrast.withAlphaComponent(0.8), contrast), halo).alpha + 0.01);
                EXPECT_TRUE(sameColour(colourAt(image, scale, {55, 60 - 18.7}), emphasize)); // marker dot
            }
}

TEST_F(Symbols, AKnobValueThatIsNotANumberIsNotDrawn)
{
    for (double scale : sizes)
        for (bool bipolar : {false, true}) {
            const QImage image = draw({110, 110}, scale, [&](DrawingContext& context, QRectF frame) {
                if (bipolar)
                    model.drawSymbolKnobBiDi(context, frame, aspectFit, false, false, notANumber, "gain");
                else
                    model.drawSymbolKnobUni(context, frame, aspectFit, false, false, notANumber, "ratio");
            });
            EXPECT_TRUE(sameColour(colourAt(image, scale, {55, 60 - 23.45}), clear)); // no body
            for (double value : {0.0, 0.5, 1.0})
                EXPECT_TRUE(sameColour(colourAt(image, scale, pointerCentre(value)), clear));
            EXPECT_EQ(countTrackDots(image, scale), 47); // the track and the label still show
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].first, bipolar ? "gain" : "ratio");
        }
}

TEST_F(Symbols, SelectorColoursFollowItsThreeFlags)
{
    const Color faint = contrast.withAlphaComponent(0.2);
    const Color badge = over(faint, faint);
    for (double scale : sizes)
        for (int flags = 0; flags < 8; ++flags) {
            const bool isSelected = flags & 1, isProcessing = flags & 2, isSolo = flags & 4;
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", flags " << flags);
            const QImage image = draw({92, 22}, scale, [&](DrawingContext& context, QRectF frame) {
                model.drawSymbolSelctor(context, frame, aspectFit, isSelected, "MBP", isProcessing, isSolo);
            });
            const Color selection = isSelected ? emphasize : contrast.withAlphaComponent(0.8);
            EXPECT_TRUE(sameColour(colourAt(image, scale, {1.6, 11}), selection));         // outline
            EXPECT_TRUE(sameColour(colourAt(image, scale, {5, 11}), faint));               // plate
            EXPECT_TRUE(sameColour(colourAt(image, scale, {42.5, 7.5}), badge));           // solo badge
            EXPECT_TRUE(sameColour(colourAt(image, scale, {74.5, 7.5}), badge));           // active badge
            // Text over a translucent plate is blended with Qt's text gamma, so letters are told apart
            // by which of the two colours they are nearer to.
            EXPECT_TRUE(nearer(strongestInk(image, scale, {10, 4, 28, 14}), isSelected));
            EXPECT_TRUE(nearer(strongestInk(image, scale, {41, 6, 11, 10}), isSolo));
            EXPECT_TRUE(nearer(strongestInk(image, scale, {73, 6, 11, 10}), isProcessing));
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0].first, "MBP");
            EXPECT_EQ(texts[1].first, "S");
            EXPECT_EQ(texts[2].first, "A");
        }
}

TEST_F(Symbols, StretchDistortsAndAspectFitCentres)
{
    // The band row narrows the 92 x 22 selector into 88 x 22.
    const QSizeF narrow(88, 22);
    orv::test::renderCanvas(narrow, 1, [&](DrawingContext& context) {
        context.setTextObserver([this](const QString& text, const QRectF& box) { texts.push_back({text, box}); });
        model.drawSymbolSelctor(context, QRectF(QPointF(0, 0), narrow), stretch, true, "LP", true, false);
        model.drawSymbolSelctor(context, QRectF(QPointF(0, 0), narrow), aspectFit, true, "LP", true, false);
    });
    ASSERT_EQ(texts.size(), 6u);
    const double k = 88.0 / 92.0;
    EXPECT_EQ(texts[1].second, QRectF(41 * k, 6, 11 * k, 10));        // "S" with stretch
    const double top = (22 - 22 * k) / 2;                              // aspectFit centres vertically
    EXPECT_EQ(texts[4].second, QRectF(41 * k, top + 6 * k, 11 * k, 10 * k));
}

TEST_F(Symbols, MarkerIsADiscWithTwoArrows)
{
    const Color disc = emphasize.withAlphaComponent(0.7);
    const Color arrow = contrast.withAlphaComponent(0.8);
    for (double scale : {4.0, 10.0}) {
        const QImage image = draw({16, 16}, scale, [&](DrawingContext& context, QRectF frame) {
            model.drawSymbolMarker(context, frame, aspectFit);
        });
        EXPECT_TRUE(sameColour(colourAt(image, scale, {8, 3}), disc));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {5, 8}), over(arrow, disc)));   // left arrow
        EXPECT_TRUE(sameColour(colourAt(image, scale, {11, 8}), over(arrow, disc)));  // right arrow
        EXPECT_TRUE(sameColour(colourAt(image, scale, {2.6, 8}), over(arrow, disc))); // tips point outwards
        EXPECT_TRUE(sameColour(colourAt(image, scale, {13.4, 8}), over(arrow, disc)));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {3.3, 5.5}), disc));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {8, 8}), disc)); // between the arrows
        EXPECT_TRUE(sameColour(colourAt(image, scale, {0.3, 0.3}), clear));
    }
}

TEST_F(Symbols, FrequencyDisplayStoresTheBandBoxes)
{
    draw({460, 176}, 1, [&](DrawingContext& context, QRectF frame) { model.drawFrequencySymbol(context, frame, aspectFit); });
    const QRectF expected[] = {{10, 74, 44, 64}, {54, 74, 88, 64}, {142, 74, 88, 64}, {230, 74, 88, 64}, {318, 74, 132, 64}};
    const OrvZelkProViewBase::BezierPath* ranges[] = {&model.range1Path, &model.range2Path, &model.range3Path,
                                                      &model.range4Path, &model.range5Path};
    for (int band = 0; band < 5; ++band) {
        EXPECT_EQ(ranges[band]->bounds(), expected[band]) << "band " << band + 1;
        EXPECT_EQ(ranges[band]->contains(QPointF(100, 100)), band == 1); // panel point (126, 147)
    }
    ASSERT_EQ(texts.size(), 5u); // the empty information line draws nothing
    EXPECT_EQ(texts[0].first, "LoPass\n0.0hz - \n2400hz");
    EXPECT_EQ(texts[1].first, "Lo Bandpass\n2400hz - \n7200hz");
    EXPECT_EQ(texts[4].first, "HiPass\n16800hz - \n24000hz");
    EXPECT_EQ(texts[4].second, expected[4]);

    model.displayInfoTextContent = "info";
    model.valueFrequencyReal1 = -5;
    draw({460, 176}, 1, [&](DrawingContext& context, QRectF frame) { model.drawFrequencySymbol(context, frame, stretch); });
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].first, "LoPass\n0.0hz - \n-5hz");
    EXPECT_EQ(texts[5].first, "info");
    EXPECT_EQ(texts[5].second, QRectF(48, 112, 390, 20));
}

TEST_F(Symbols, FrequencyDisplayFillsFollowSelectionAndActivity)
{
    const Color strong = emphasize.withAlphaComponent(0.3);
    const Color faint = emphasize.withAlphaComponent(0.1);
    struct Case {
        std::int64_t selected;
        int inactiveBand; // 0: none
        Color fills[5];
    };
    const Case cases[] = {
        {1, 0, {strong, faint, faint, faint, faint}},
        {3, 2, {faint, clear, strong, faint, faint}},
        {0, 0, {faint, faint, faint, faint, faint}},
        {5, 5, {faint, faint, faint, faint, clear}},
    };
    const double boxProbeX[] = {16, 60, 148, 236, 324};
    for (double scale : sizes)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", selected " << c.selected);
            model.selected = c.selected;
            model.isProcessing1 = c.inactiveBand != 1;
            model.isProcessing2 = c.inactiveBand != 2;
            model.isProcessing3 = c.inactiveBand != 3;
            model.isProcessing4 = c.inactiveBand != 4;
            model.isProcessing5 = c.inactiveBand != 5;
            const QImage image = draw({460, 176}, scale, [&](DrawingContext& context, QRectF frame) {
                model.drawFrequencySymbol(context, frame, aspectFit);
            });
            for (int band = 0; band < 5; ++band)
                EXPECT_TRUE(sameColour(colourAt(image, scale, {boxProbeX[band], 130}), c.fills[band])) << band + 1;
            EXPECT_TRUE(sameColour(colourAt(image, scale, {200, 160}), c.fills[2]));   // band 3, lower connector
            EXPECT_TRUE(sameColour(colourAt(image, scale, {186, 60}), c.fills[2]));    // band 3, upper connector
            EXPECT_TRUE(sameColour(colourAt(image, scale, {10, 100}), emphasize));     // box outline
            EXPECT_TRUE(sameColour(colourAt(image, scale, {5, 100}), clear));          // left of the axis
        }
}

TEST_F(Symbols, AHeldHandleMarkerIsDrawnLarger)
{
    const Color bandThree = emphasize.withAlphaComponent(0.1);
    const Color disc = emphasize.withAlphaComponent(0.7);
    for (double scale : sizes)
        for (bool held : {false, true}) {
            model.isHandle2Active = held;
            const QImage image = draw({460, 176}, scale, [&](DrawingContext& context, QRectF frame) {
                model.drawFrequencySymbol(context, frame, aspectFit);
            });
            // Handle 2 stands at x 142: its disc (radius 7, outline 1.5 wide) reaches 7.75 x 1.5 = 11.6
            // held and 7.75 x 1.1 = 8.5 at rest.
            EXPECT_TRUE(sameColour(colourAt(image, scale, {143.1, 106.6}), held ? over(disc, bandThree) : bandThree));
            EXPECT_TRUE(sameColour(colourAt(image, scale, {143, 92}), over(disc, bandThree)));
            // Handle 3, at rest either way.
            EXPECT_TRUE(sameColour(colourAt(image, scale, {240, 98}), bandThree));
        }
}

TEST_F(Symbols, FrequencyDisplaySurvivesOddCrossovers)
{
    // Two equal edges: band 3 has no width, so its box contains nothing and its caption is cut away.
    model.valueFrequency2 = 0.5;
    model.valueFrequency3 = 0.5;
    draw({460, 176}, 2, [&](DrawingContext& context, QRectF frame) { model.drawFrequencySymbol(context, frame, aspectFit); });
    EXPECT_FALSE(model.range3Path.contains(QPointF(230, 100)));
    EXPECT_TRUE(model.range2Path.contains(QPointF(100, 100)));

    // Edges out of order and a position that is not a number: the pass completes; the bands that
    // touch the broken edge have no area to hit.
    model.valueFrequency2 = 0.9;
    model.valueFrequency3 = 0.2;
    model.valueFrequency1 = notANumber;
    const QImage image = draw({460, 176}, 2, [&](DrawingContext& context, QRectF frame) {
        model.drawFrequencySymbol(context, frame, aspectFit);
    });
    EXPECT_FALSE(model.range1Path.contains(QPointF(20, 100)));
    EXPECT_FALSE(model.range2Path.contains(QPointF(100, 100)));
    EXPECT_TRUE(model.range5Path.contains(QPointF(400, 100)));
    EXPECT_FALSE(orv::test::inkBounds(image, 2).isEmpty());
}

namespace {

// Opens the placement forms to the test.
struct PlacingModel : OrvZelkProViewBase {
    using OrvZelkProViewBase::placeSymbol;
};

} // namespace

TEST_F(Symbols, PlacementFormsDrawTheSymbolIntoItsRectangle)
{
    // A switch placed at (49, 359) in a rectangle of its own canvas size is drawn one to one; a knob
    // placed at (137, 303.5) in (-30, -32.5, 60, 60) and grown by 1.1 lands in (104, 267.75, 66, 66).
    const double scale = 2;
    const QImage image = orv::test::renderCanvas({512, 384}, scale, [&](DrawingContext& context) {
        context.setTextObserver([this](const QString& text, const QRectF& box) { texts.push_back({text, box}); });
        PlacingModel::placeSymbol(context, QPointF(49, 359), 1, QRectF(-25, -9, 50, 18), [&](const QRectF& frame) {
            EXPECT_EQ(frame, QRectF(0, 0, 50, 18));
            model.drawSymbolButton(context, frame, stretch, true, "BYPASS");
        });
        PlacingModel::placeSymbol(context, QPointF(137, 303.5), 1.1, QRectF(-30, -32.5, 60, 60),
                                  [&](const QRectF& frame) {
                                      model.drawSymbolKnobUni(context, frame, stretch, false, false, 0.5, "attack");
                                  });
        // Direct form: clipped to the rectangle, whatever the symbol draws outside it.
        PlacingModel::placeSymbol(context, QRectF(300, 10, 50, 18), [&](const QRectF&) {
            model.drawSymbolMacro(context, QRectF(0, 0, 280, 19), stretch, true);
        });
        EXPECT_EQ(context.savedStateCount(), 0);
    });
    ASSERT_EQ(texts.size(), 4u);
    const auto scaled = [scale](QRectF r) { return QRectF(r.topLeft() * scale, r.size() * scale); };
    EXPECT_EQ(texts[0].second, scaled(QRectF(25, 351, 48, 16)));
    const double k = 66.0 / 110.0; // the knob's canvas in its placed rectangle
    const QRectF label = texts[2].second;
    EXPECT_NEAR(label.left(), scale * (104 + 6 * k), 1e-9);
    EXPECT_NEAR(label.top(), scale * (267.75 + 1 * k), 1e-9);
    EXPECT_NEAR(label.width(), scale * 98 * k, 1e-9);
    EXPECT_NEAR(label.height(), scale * 12 * k, 1e-9);
    // Ink of the switch and the knob stays inside their rectangles; the macro shows only in its clip.
    EXPECT_TRUE(sameColour(colourAt(image, scale, {25, 359}), emphasize));
    const QRectF knobInk = orv::test::inkBounds(image, scale, {90, 250, 100, 100}, 0.01);
    EXPECT_TRUE(QRectF(104, 267.75, 66, 66).adjusted(-0.5, -0.5, 0.5, 0.5).contains(knobInk)) << knobInk.x();
    const QRectF macroInk = orv::test::inkBounds(image, scale, {280, 0, 232, 40}, 0.01);
    EXPECT_TRUE(QRectF(300, 10, 50, 18).contains(macroInk));
    EXPECT_FALSE(macroInk.isEmpty());
}
