// The meter and spectrum views mark only the areas they draw in, so that a tick repaints the views
// under them only there: every pixel they draw lies inside the marked area, for any value and view
// size, and the window a few ticks have repainted piecewise shows what a repaint of everything shows.

#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/PluginFrameEx.h"
#include "src/interface/AnalysisStripView.h"
#include "src/interface/AnalysisSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScreen>
#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

const QSize viewSizes[] = {{1024, 768}, {512, 384}, {701, 389}, {333, 1000}, {1500, 97}};

QImage rendered(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, {}, {}, QWidget::RenderFlags());
    return image;
}

// Pixels where the two images differ and that lie outside `area`.
int differencesOutside(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!area.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

void setBand(OrvBixMetersView& view, int band, double value)
{
    view.setThreshold(band, value);
    view.setCompressionValues(band, value, value + 0.3);
    view.setPeakValues(band, value - 0.7, 2 * value);
}

// A spectrum whose every fourth bin stands somewhere else each frame, across the whole strip and a
// little beyond both ends, with levels from silent to full.
struct WanderingSpectrum : AnalysisSource {
    std::vector<float> magnitudes = std::vector<float>(2049, 0.0f);
    std::vector<float> scale = std::vector<float>(4096, 0.5f);
    int frame = 0;

    bool hasAudioUnit() override { return true; }
    const float* getMagnitudes() override
    {
        ++frame;
        for (std::size_t bin = 0; bin < magnitudes.size(); ++bin) {
            const double phase = 0.37 * double(bin) + 1.3 * frame;
            magnitudes[bin] = static_cast<float>(60 + 60 * std::sin(phase));
            scale[bin] = static_cast<float>(1.0 - (-0.02 + 1.04 * (0.5 + 0.5 * std::cos(0.11 * phase))));
        }
        return magnitudes.data();
    }
    const float* getFrequencyScale() override { return scale.data(); }
    float getParameter(std::int32_t) override { return 0.5f; }
    std::int64_t getSolo() override { return 0; }
};

} // namespace

TEST(MeterAreas, EachMeterDrawsOnlyInsideTheAreaItMarks)
{
    const double values[] = {0, 1, 0.37, 1.5, -0.5, -3.7, 1e6, notANumber, infinity};
    for (const QSize& size : viewSizes) {
        OrvBixMetersView view;
        view.resize(size);
        for (int band = 1; band <= OrvBixMetersViewBase::bandCount; ++band) {
            const QRect area = view.meterArea(band);
            ASSERT_FALSE(area.isEmpty());
            EXPECT_TRUE(view.rect().contains(area));
            for (double value : values) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " band " << band
                                                << " value " << value);
                setBand(view, band, 0.5);
                const QImage before = rendered(view);
                setBand(view, band, value);
                EXPECT_EQ(differencesOutside(before, rendered(view), area), 0);
            }
            setBand(view, band, 0.5);
        }
        // The default meters themselves (outline, hub, base line) lie inside the areas too.
        QImage empty(size, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        const QImage drawn = rendered(view);
        int outside = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                bool inside = false;
                for (int band = 1; band <= OrvBixMetersViewBase::bandCount; ++band)
                    inside = inside || view.meterArea(band).contains(x, y);
                outside += !inside && drawn.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
            }
        EXPECT_EQ(outside, 0) << size.width() << "x" << size.height();
    }
}

TEST(SpectrumArea, TheStripDrawsOnlyInsideTheAreaItMarks)
{
    for (const QSize& size : viewSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        SpectroView view;
        WanderingSpectrum source;
        view.baseClass().spectrumSource = &source;
        view.resize(size);
        const QRect area = view.stripArea();
        ASSERT_FALSE(area.isEmpty());
        EXPECT_TRUE(view.rect().contains(area));
        QImage empty(size, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        int inkInside = 0;
        for (int frame = 0; frame < 12; ++frame) {
            const QImage drawn = rendered(view);
            EXPECT_EQ(differencesOutside(empty, drawn, area), 0) << "frame " << frame;
            inkInside += drawn != empty ? 1 : 0;
        }
        EXPECT_EQ(inkInside, 12);
    }
}

// The editor's stack in a shown window; each tick marks what changed and the event loop repaints
// only that, the views under the meters included.
TEST(LiveViewAreas, TicksRepaintedPiecewiseShowWhatARepaintOfEverythingShows)
{
    QWidget window;
    auto* plate = new PluginFrameEx(&window);
    auto* surface = new OrvZelkProView(&window);
    auto* meters = new OrvBixMetersView(&window);
    window.resize(1024, 768);
    for (QWidget* view : {static_cast<QWidget*>(plate), static_cast<QWidget*>(surface), static_cast<QWidget*>(meters)})
        view->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const auto tick = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); };

    const int passes = surface->panelPasses();
    const int requests = meters->redrawRequests();
    // All bands moved; one band only; values out of range and not a number; a threshold.
    for (int band = 1; band <= OrvBixMetersViewBase::bandCount; ++band)
        setBand(*meters, band, 0.1 * band);
    tick();
    meters->setCompressionValues(3, 0.95, 0.05);
    tick();
    meters->setPeakValues(5, -2, notANumber);
    meters->setCompressionValues(1, 7, -7);
    tick();
    meters->setThreshold(4, 0.9);
    tick();
    EXPECT_EQ(surface->panelPasses(), passes); // the panel under them was copied, not drawn
    EXPECT_GT(meters->redrawRequests(), requests);
    const QImage piecewise = shown();

    surface->setGain(3, surface->baseClass().valueMeter3Gain); // the same value, but a request to draw the panel anew
    meters->setNeedsDisplay();
    window.repaint();
    EXPECT_EQ(surface->panelPasses(), passes + 1);
    const QImage whole = shown();
    ASSERT_FALSE(piecewise.isNull());
    EXPECT_EQ(piecewise, whole);
}
