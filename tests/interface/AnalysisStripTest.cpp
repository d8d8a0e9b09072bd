// The spectrum strip: line positions from the frequency-scale table, the smoothing of each bin's
// level, one stroke a bin, the solo filter with its frozen levels, which bins are read, and the
// view around it. A fake source stands in for the audio unit; one test reads a real unit.

// The unit's header first: it names a member `slots`, which Qt's headers define as a keyword.
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/interface/AudioUnitViewController.h"
#include "src/interface/AnalysisStripView.h"
#include "src/interface/AnalysisStripViewBase.h"
#include "tests/interface/RenderProbe.h"

#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <algorithm>
#include <iterator>

using drawing::Color;
using drawing::DrawingContext;
using orv::test::colourAt;
using orv::test::sameColour;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
const Color lineGrey{0.78, 0.78, 0.78, 0.2};

// Magnitudes and the scale table as plain arrays: every bin sits at the left edge (scale 1) and is
// silent until a test places it.
struct FakeSpectrum : AnalysisSource {
    bool unit = true;
    std::vector<float> magnitudes = std::vector<float>(2049, 0.0f);
    std::vector<float> scale = std::vector<float>(4096, 1.0f);
    std::array<float, 4> crossovers{0.32f, 0.48f, 0.65f, 0.82f};
    std::int64_t solo = 0;

    bool hasAudioUnit() override { return unit; }
    const float* getMagnitudes() override { return magnitudes.data(); }
    const float* getFrequencyScale() override { return scale.data(); }
    float getParameter(std::int32_t address) override
    {
        return address >= 5 && address <= 8 ? crossovers[static_cast<std::size_t>(address - 5)] : notANumber;
    }
    std::int64_t getSolo() override { return solo; }

    // Puts bin `bin` at position p (0 to 1 across the strip) with magnitude m.
    void place(int bin, float p, float m)
    {
        scale[static_cast<std::size_t>(bin)] = 1.0f - p;
        magnitudes[static_cast<std::size_t>(bin)] = m;
    }
};

class Spectrum : public ::testing::Test {
protected:
    Spectrum() { model.spectrumSource = &source; }

    // One frame into a strip of `width` x `width / 8` pixels (the canvas is 512 x 64).
    QImage frame(double width = 512)
    {
        return orv::test::renderCanvas(QSizeF(width, width / 8), 1, [&](DrawingContext& context) {
            model.draw(context, QRectF(0, 0, width, width / 8), ResizingBehavior::aspectFit);
            EXPECT_EQ(context.savedStateCount(), 0);
        });
    }

    static double alphaAt(const QImage& image, int column, int row)
    {
        return image.pixelColor(column, row).alphaF();
    }
    static bool columnLit(const QImage& image, int column, int row = 0)
    {
        return sameColour(colourAt(image, 1, QPointF(column + 0.5, row + 0.5)), lineGrey, 0.005);
    }
    static bool columnClear(const QImage& image, int column, int row = 0) { return alphaAt(image, column, row) == 0; }

    double level(int bin) const { return model.values2()[static_cast<std::size_t>(bin)]; }

    FakeSpectrum source;
    SpectroViewBase model;
};

} // namespace

TEST_F(Spectrum, EachBinIsAFullHeightLineAtItsScalePositionWhileAtRest)
{
    source.place(400, 0.25f, 0);
    source.place(800, 0.5f, 0);
    source.place(1200, 0.75f, 0);
    const QImage image = frame();
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));
    for (int x : {128, 256, 384}) {
        SCOPED_TRACE(x);
        for (int row : {0, 23, 24, 31, 47, 48, 63}) {
            EXPECT_TRUE(columnLit(image, x - 1, row));
            EXPECT_TRUE(columnLit(image, x, row));
        }
        EXPECT_TRUE(columnClear(image, x - 3));
        EXPECT_TRUE(columnClear(image, x + 2));
    }

    // Twice the size: the canvas is scaled, the line is 4 pixels wide.
    const QImage large = frame(1024);
    EXPECT_EQ(model.viewScale, QSizeF(2, 2));
    EXPECT_FLOAT_EQ(model.getScalingFactor(), 2.0f);
    for (int column = 254; column <= 257; ++column)
        for (int row : {0, 23, 24, 47, 48, 100, 127})
            EXPECT_TRUE(columnLit(large, column, row)) << column << ", " << row;
    EXPECT_TRUE(columnClear(large, 253));
    EXPECT_TRUE(columnClear(large, 258));
}

TEST_F(Spectrum, LevelIsTheFourthRootOfAHundredthOfTheMagnitude)
{
    const float magnitudes[] = {100, 1e6f, 50, 1, 0.01f, 0, -5};
    for (std::size_t n = 0; n < std::size(magnitudes); ++n)
        source.place(400 + 4 * static_cast<int>(n), 0.25f, magnitudes[n]);
    frame();
    for (std::size_t n = 0; n < std::size(magnitudes); ++n) {
        const double expected = std::pow(std::clamp(double(magnitudes[n]) / 100, 0.0, 1.0), 0.25);
        EXPECT_NEAR(level(400 + 4 * static_cast<int>(n)), expected / 2, 1e-12) << magnitudes[n]; // half way from 0
    }
}

TEST_F(Spectrum, ARisingLevelClosesHalfTheGapAndAFallingOneDropsByTheRelease)
{
    source.place(400, 0.25f, 100);
    // The line hangs from the top and ends 64 x level above the bottom.
    const auto expectLineEnd = [&](const QImage& image, double end) {
        const int lastFull = static_cast<int>(std::floor(end)) - 1;
        const int firstEmpty = static_cast<int>(std::ceil(end));
        EXPECT_TRUE(columnLit(image, 128, lastFull)) << end;
        EXPECT_TRUE(columnClear(image, 128, firstEmpty)) << end;
    };
    for (int k = 1; k <= 4; ++k) {
        const QImage image = frame();
        EXPECT_DOUBLE_EQ(level(400), 1 - std::pow(2.0, -k));
        expectLineEnd(image, 64 * std::pow(2.0, -k)); // 32, 16, 8, 4
    }
    source.magnitudes[400] = 0;
    double expected = 1 - std::pow(2.0, -4);
    for (int frames = 0; frames < 12; ++frames) {
        const QImage image = frame();
        expected = std::max(0.0, expected - 0.1);
        EXPECT_NEAR(level(400), expected, 1e-12);
        if (expected > 0.05) {
            expectLineEnd(image, 64 * (1 - expected)); // 14.4, 20.8, ...
        }
    }
    EXPECT_EQ(level(400), 0);
}

TEST_F(Spectrum, EveryBinIsItsOwnStrokeSoLinesOnTopOfEachOtherStackTheirAlpha)
{
    source.place(400, 0.25f, 0);
    source.place(404, 0.25f, 0);
    source.place(800, 0.5f, 0);
    const QImage image = frame();
    EXPECT_NEAR(alphaAt(image, 128, 10), 1 - 0.8 * 0.8, 0.002);
    EXPECT_NEAR(alphaAt(image, 256, 10), 0.2, 0.002);
}

TEST_F(Spectrum, WhileABandIsSoloedOnlyItsBinsAreDrawnAndUpdated)
{
    // One bin in each band of the crossovers 0.32, 0.48, 0.65, 0.82, at whole columns.
    struct Bin {
        int index;
        float p;
        int band;
    };
    const Bin bins[] = {{400, 0.125f, 1}, {800, 0.40625f, 2}, {1200, 0.5625f, 3}, {1600, 0.75f, 4},
                        {2000, 0.90625f, 5}};
    const int onCrossover = 1000; // exactly on the third crossover: in neither band 3 nor band 4
    struct Case {
        std::int64_t solo;
        std::set<int> drawnBands;
    };
    const Case cases[] = {{0, {1, 2, 3, 4, 5}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}},
                          {7, {1, 2, 3, 4, 5}}, {-1, {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solo);
        model.reset();
        source.solo = c.solo;
        for (const Bin& bin : bins)
            source.place(bin.index, bin.p, 100);
        source.place(onCrossover, source.crossovers[2], 100);
        const QImage image = frame();
        for (const Bin& bin : bins) {
            const bool drawn = c.drawnBands.contains(bin.band);
            const int column = static_cast<int>(bin.p * 512);
            EXPECT_EQ(columnLit(image, column), drawn) << bin.band;
            EXPECT_EQ(level(bin.index), drawn ? 0.5 : 0.0) << bin.band;
        }
        EXPECT_EQ(level(onCrossover), c.drawnBands.size() == 5 ? 0.5 : 0.0);
    }
}

TEST_F(Spectrum, ABinOutsideTheSoloedBandKeepsItsLevelUntilTheSoloEnds)
{
    source.place(400, 0.125f, 100);
    frame();
    frame();
    ASSERT_DOUBLE_EQ(level(400), 0.75);

    source.magnitudes[400] = 0;
    source.solo = 3;
    for (int frames = 0; frames < 3; ++frames) {
        const QImage image = frame();
        EXPECT_TRUE(columnClear(image, 64));
        EXPECT_DOUBLE_EQ(level(400), 0.75);
    }

    source.solo = 0;
    const QImage image = frame();
    EXPECT_DOUBLE_EQ(level(400), 0.75 - 0.1);
    EXPECT_TRUE(columnLit(image, 64, 21)); // the line now ends at 64 x 0.35 = 22.4
    EXPECT_TRUE(columnClear(image, 64, 23));
}

TEST_F(Spectrum, OnlyEveryFourthOfTheFirst2048BinsIsRead)
{
    // Every bin the drawing must not read would draw a loud line in the middle of the strip.
    for (int bin = 0; bin < 4096; ++bin) {
        if (bin % 4 != 0 || bin >= 2048) {
            source.scale[static_cast<std::size_t>(bin)] = 0.5f;
            if (bin < 2049)
                source.magnitudes[static_cast<std::size_t>(bin)] = 100;
        }
    }
    const QImage image = frame();
    EXPECT_TRUE(columnClear(image, 255));
    EXPECT_TRUE(columnClear(image, 256));
    for (int bin = 1; bin < SpectroViewBase::fftsize; bin += (bin % 4 == 3 ? 2 : 1))
        ASSERT_EQ(level(bin), 0) << bin;
}

TEST_F(Spectrum, ABinWhoseMagnitudeOrPositionIsNotANumberIsNeitherDrawnNorUpdated)
{
    source.place(400, 0.25f, 100);
    source.place(800, 0.5f, 100);
    frame();
    source.magnitudes[400] = notANumber;
    source.scale[800] = notANumber;
    source.place(1200, 0.75f, std::numeric_limits<float>::infinity());
    const QImage image = frame();
    EXPECT_EQ(level(400), 0.5);
    EXPECT_EQ(level(800), 0.5);
    EXPECT_EQ(level(1200), 0);
    EXPECT_TRUE(columnClear(image, 128));
    EXPECT_TRUE(columnClear(image, 384));
    EXPECT_EQ(orv::test::inkBounds(image, 1, QRectF(2, 0, 510, 64), 0), QRectF()); // only the pile at x = 0
}

TEST_F(Spectrum, WithoutAUnitNothingIsDrawnAndNothingRecorded)
{
    source.unit = false;
    source.place(400, 0.25f, 100);
    const QImage image = frame(1024);
    EXPECT_EQ(orv::test::inkBounds(image, 1, {}, 0), QRectF());
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));
    EXPECT_EQ(level(400), 0);

    // The editor's own reading: no controller, then a controller that has no unit yet.
    model.spectrumSource = nullptr;
    AudioUnitViewController controller;
    for (AudioUnitViewController* link : {static_cast<AudioUnitViewController*>(nullptr), &controller}) {
        model.viewController = link;
        EXPECT_EQ(orv::test::inkBounds(frame(1024), 1, {}, 0), QRectF());
        EXPECT_EQ(model.viewScale, QSizeF(1, 1));
    }
}

TEST(SpectroView, ContrastResetAndControllerLink)
{
    SpectroView view;
    const std::pair<double, Color> contrasts[] = {{0, Color{1, 1, 1, 1}}, {1, Color{0, 0, 0, 1}}, {0.22, Color::grey(0.78)}};
    for (const auto& [contrast, colour] : contrasts) {
        view.setContrast(contrast);
        EXPECT_EQ(view.baseClass().colorContrast, colour) << contrast;
    }
    EXPECT_EQ(view.redrawRequests(), 3);

    FakeSpectrum source;
    source.place(400, 0.25f, 100);
    view.baseClass().spectrumSource = &source;
    view.resize(512, 64);
    const QImage image = orv::test::renderCanvas(QSizeF(512, 64), 1, [&](DrawingContext& context) {
        view.draw(context.painter());
    });
    EXPECT_EQ(view.baseClass().values2()[400], 0.5);
    EXPECT_GT(image.pixelColor(128, 0).alphaF(), 0.1);

    view.reset();
    EXPECT_EQ(view.redrawRequests(), 4);
    EXPECT_EQ(view.baseClass().values().size(), std::size_t(SpectroViewBase::bandcount));
    EXPECT_EQ(view.baseClass().values2().size(), std::size_t(SpectroViewBase::fftsize));
    for (double value : view.baseClass().values2())
        ASSERT_EQ(value, 0);
    for (double value : view.baseClass().values())
        ASSERT_EQ(value, 0);

    AudioUnitViewController controller;
    view.setViewController(&controller);
    EXPECT_EQ(view.baseClass().viewController, &controller);
    EXPECT_EQ(view.audioUnit(), nullptr);
    view.setViewController(nullptr);
    EXPECT_EQ(view.baseClass().viewController, nullptr);
    EXPECT_EQ(view.baseClass().getScalingFactor(), 1.0f);
}

TEST(SpectroView, ReadsTheUnitsSpectrumCrossoversAndTheControllersSoloBand)
{
    AudioUnitViewController controller;
    controller.createAudioUnit({platform::fourCC("aumf"), platform::fourCC("ovVl"), platform::fourCC("LMBX"), 0, 0});
    ASSERT_NE(controller.audioUnit(), nullptr);
    Orv_Zelk_Pro_Extension_AudioUnit& unit = *controller.audioUnit();

    SpectroView view;
    view.resize(512, 64);
    view.setViewController(&controller);
    EXPECT_EQ(view.audioUnit(), &unit);
    std::int64_t solo = 0;
    view.setSoloBand([&solo] { return solo; });

    // The unit's own scale table places the lines; before any analysis every bin is at rest.
    const float* scale = unit.getFrequencyScale();
    const auto draw = [&] {
        return orv::test::renderCanvas(QSizeF(512, 64), 1, [&](DrawingContext& context) { view.draw(context.painter()); });
    };
    const auto litColumns = [&](const QImage& image) {
        std::set<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 40).alphaF() > 0)
                columns.insert(x);
        return columns;
    };
    // A column wholly under some line must be lit; one that no line touches must stay clear.
    std::set<int> covered, touched;
    for (int bin = 0; bin < 2048; bin += 4) {
        const double x = double((1.0f - scale[bin]) * 512.0f);
        for (int column = static_cast<int>(std::floor(x - 1)); column < x + 1; ++column) {
            touched.insert(column);
            if (column >= x - 1 && column + 1 <= x + 1)
                covered.insert(column);
        }
    }
    const QImage atRest = draw();
    QDir().mkpath(ORV_BUILD_DIR "/screenshots");
    atRest.save(ORV_BUILD_DIR "/screenshots/spectrum.png");
    const std::set<int> lit = litColumns(atRest);
    EXPECT_TRUE(std::includes(lit.begin(), lit.end(), covered.begin(), covered.end()));
    EXPECT_TRUE(std::includes(touched.begin(), touched.end(), lit.begin(), lit.end()));

    // Band 3 soloed: only bins between the unit's second and third crossover positions.
    solo = 3;
    const float lower = unit.getParameter(6), upper = unit.getParameter(7);
    const std::set<int> soloed = litColumns(draw());
    ASSERT_FALSE(soloed.empty());
    EXPECT_GE(*soloed.begin(), static_cast<int>(std::floor(lower * 512 - 1)));
    EXPECT_LE(*soloed.rbegin(), static_cast<int>(std::ceil(upper * 512 + 1)));
    EXPECT_LT(soloed.size(), lit.size());

    platform::MainQueue::drain(); // the controller's wiring step, queued when the unit was set
}
