// Drawing cost of the editor's live views at its refresh rate: the meter timer ticks 25 times a
// second and redraws the five meters whenever their values move; the spectrum strip redraws on
// every second tick. Both views are see-through and lie over the panel, so each of their repaints
// repaints the panel under them too. Everything is drawn into a 1024 x 768 image, the editor at
// twice its design size. The "core_share" counters give the share of one core that drawing at
// that rate takes.
//
// `editorRefreshTickPair` is the figure to hold against the goal (under 5 % of one core): the
// real widgets (plate, control surface, meters, spectrum) in a shown 1024 x 768 window, repainted
// through Qt's backing store as the timer makes them: the meters and the strip mark only their own
// areas, and the control surface copies its kept panel there. "process_share" also counts the
// processor time of Qt's pool threads (none while every fill stays on the painting thread).
// `panelRedraw` is the cost of one whole panel pass, which the surface pays only when the panel
// changes.

#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvBixMetersViewBase.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/PluginFrameEx.h"
#include "src/interface/AnalysisStripView.h"
#include "src/interface/AnalysisStripViewBase.h"
#include "src/interface/AnalysisSource.h"
#include "src/interface/drawing/DrawingContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QSemaphore>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kTicksPerSecond = 25;
const QRectF kEditorFrame(0, 0, 1024, 768);

// A spectrum that moves from frame to frame, placed on a logarithmic axis like the analyser's.
class MovingSpectrum : public AnalysisSource {
public:
    MovingSpectrum() : magnitudes_(2049), scale_(4096)
    {
        for (std::size_t i = 0; i < scale_.size(); ++i)
            scale_[i] = 1.0f - static_cast<float>(std::log1p(double(i)) / std::log(4097.0));
    }
    bool hasAudioUnit() override { return true; }
    const float* getMagnitudes() override
    {
        ++frame_;
        for (std::size_t i = 0; i < magnitudes_.size(); ++i)
            magnitudes_[i] = static_cast<float>(60 + 50 * std::sin(0.01 * double(i) + 0.7 * frame_) / (1 + 0.002 * i));
        return magnitudes_.data();
    }
    const float* getFrequencyScale() override { return scale_.data(); }
    float getParameter(std::int32_t address) override { return 0.1f + 0.2f * static_cast<float>(address - 5); }
    std::int64_t getSolo() override { return 0; }

private:
    std::vector<float> magnitudes_;
    std::vector<float> scale_;
    int frame_ = 0;
};

struct Editor {
    QImage image{1024, 768, QImage::Format_ARGB32_Premultiplied};
    OrvZelkProViewBase panel;
    OrvBixMetersViewBase meters;
    SpectroViewBase spectrum;
    MovingSpectrum source;
    int tick = 0;

    Editor() { spectrum.spectrumSource = &source; }

    // One meter redraw with every needle moved, as a busy signal moves them.
    void drawMeters()
    {
        const double phase = 0.3 * tick;
        for (int band = 1; band <= OrvBixMetersViewBase::bandCount; ++band) {
            const auto& fields = OrvBixMetersViewBase::bandFields(band);
            meters.*fields.meter1 = 0.5 + 0.4 * std::sin(phase + band);
            meters.*fields.meter2 = 0.5 + 0.4 * std::cos(phase + band);
            meters.*fields.meter3 = 0.5 + 0.3 * std::sin(phase * 0.5 + band);
            meters.*fields.meter4 = 0.5 + 0.3 * std::cos(phase * 0.5 + band);
        }
        paint([this](drawing::DrawingContext& context) { meters.drawMain(context, kEditorFrame); });
    }
    void drawPanel()
    {
        paint([this](drawing::DrawingContext& context) { panel.drawMain(context, kEditorFrame); });
    }
    void drawSpectrum()
    {
        paint([this](drawing::DrawingContext& context) { spectrum.draw(context, kEditorFrame); });
    }
    // A repaint: the view's area cleared, then drawn.
    template <class Draw>
    void paint(Draw draw)
    {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing::DrawingContext context(painter);
        draw(context);
    }
};

// Seconds of drawing per second of refresh, from the iterations that each stand for `perSecond`
// of a second's work.
benchmark::Counter coreShare(benchmark::State& state, double iterationsPerSecond)
{
    return benchmark::Counter(double(state.iterations()) / iterationsPerSecond,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void meterRedraw(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state) {
        editor.drawMeters();
        ++editor.tick;
    }
    state.counters["core_share_25Hz"] = coreShare(state, kTicksPerSecond);
}

void spectrumRedraw(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state)
        editor.drawSpectrum();
    state.counters["core_share_12.5Hz"] = coreShare(state, kTicksPerSecond / 2.0);
}

void panelRedraw(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state)
        editor.drawPanel();
    state.counters["core_share_25Hz"] = coreShare(state, kTicksPerSecond);
}

// The clearing alone that each repaint above includes, for comparison.
void clearOnly(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state)
        editor.paint([](drawing::DrawingContext&) {});
    state.counters["core_share_25Hz"] = coreShare(state, kTicksPerSecond);
}

// Two ticks of the timer: the meters twice, the spectrum once.
void refreshTickPair(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state) {
        editor.drawMeters();
        ++editor.tick;
        editor.drawMeters();
        editor.drawSpectrum();
        ++editor.tick;
    }
    state.counters["core_share"] = coreShare(state, kTicksPerSecond / 2.0);
}

// Two ticks with the panel under the views repainted each time.
void refreshTickPairWithPanel(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state) {
        editor.drawPanel();
        editor.drawMeters();
        ++editor.tick;
        editor.drawPanel();
        editor.drawMeters();
        editor.drawSpectrum();
        ++editor.tick;
    }
    state.counters["core_share"] = coreShare(state, kTicksPerSecond / 2.0);
}

// The same two ticks drawn from a thread of Qt's global pool, where Qt does not split the filling
// of large shapes across the pool's other threads: the drawing's own cost, without the hand-offs,
// which are expensive on a machine with slow thread wake-ups.
void refreshTickPairWithoutParallelFills(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state) {
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            editor.drawMeters();
            ++editor.tick;
            editor.drawMeters();
            editor.drawSpectrum();
            ++editor.tick;
            done.release();
        });
        done.acquire();
    }
    // The drawing runs on another thread: measure by wall time.
    state.counters["core_share"] = coreShare(state, kTicksPerSecond / 2.0);
}

// The editor's views as the controller lays them out at 1024 x 768: the plate and the control
// surface fill the window, the meters lie over all of it, the spectrum strip over the crossover
// display.
struct LiveEditor {
    QWidget window;
    PluginFrameEx* plate = new PluginFrameEx(&window);
    OrvZelkProView* panel = new OrvZelkProView(&window);
    OrvBixMetersView* meters = new OrvBixMetersView(&window);
    SpectroView* spectrum = new SpectroView(&window);
    MovingSpectrum source;
    int tick = 0;

    LiveEditor()
    {
        window.resize(1024, 768);
        for (QWidget* whole : {static_cast<QWidget*>(plate), static_cast<QWidget*>(panel),
                               static_cast<QWidget*>(meters)})
            whole->setGeometry(0, 0, 1024, 768);
        spectrum->setGeometry(52, 242, 920, 128);
        spectrum->baseClass().spectrumSource = &source;
        window.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // One tick of the timer: every meter moved, the spectrum asked to redraw on every second tick,
    // and the event loop's repaint of what they marked, through the backing store, the views under
    // them included. With `wholeViews` each view is repainted whole instead, as the views once
    // asked for.
    void refreshTick(bool wholeViews = false)
    {
        const double phase = 0.3 * tick;
        for (int band = 1; band <= OrvBixMetersViewBase::bandCount; ++band) {
            meters->setCompressionValues(band, 0.5 + 0.4 * std::sin(phase + band), 0.5 + 0.4 * std::cos(phase + band));
            meters->setPeakValues(band, 0.5 + 0.3 * std::sin(phase * 0.5 + band),
                                  0.5 + 0.3 * std::cos(phase * 0.5 + band));
        }
        if (tick % 2 == 1)
            spectrum->setNeedsDisplay();
        if (wholeViews) {
            meters->repaint();
            if (tick % 2 == 1)
                spectrum->repaint();
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        ++tick;
    }
};

// Processor time of every thread of the process (Qt's pool included), in seconds.
double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// "core_share" counts the benchmark thread's processor time, "process_share" that of every thread
// (the pool threads Qt hands large fills to).
void editorRefresh(benchmark::State& state, bool wholeViews)
{
    LiveEditor editor;
    const int passesBefore = editor.panel->panelPasses();
    const double processBefore = processSeconds();
    for (auto _ : state) {
        editor.refreshTick(wholeViews);
        editor.refreshTick(wholeViews);
    }
    const double processUsed = processSeconds() - processBefore;
    state.counters["core_share"] = coreShare(state, kTicksPerSecond / 2.0);
    state.counters["process_share"] =
        state.iterations() > 0 ? processUsed * (kTicksPerSecond / 2.0) / double(state.iterations()) : 0.0;
    state.counters["panel_passes"] = double(editor.panel->panelPasses() - passesBefore);
}

void editorRefreshTickPair(benchmark::State& state) { editorRefresh(state, false); }
// The same ticks with every view repainted whole, for comparison.
void editorRefreshTickPairWholeViews(benchmark::State& state) { editorRefresh(state, true); }

} // namespace

BENCHMARK(editorRefreshTickPair)->Unit(benchmark::kMicrosecond);
BENCHMARK(editorRefreshTickPairWholeViews)->Unit(benchmark::kMicrosecond);
BENCHMARK(meterRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(spectrumRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(panelRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(clearOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(refreshTickPair)->Unit(benchmark::kMicrosecond);
BENCHMARK(refreshTickPairWithPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(refreshTickPairWithoutParallelFills)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
