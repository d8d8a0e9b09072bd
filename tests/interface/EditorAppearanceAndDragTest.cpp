// The bound editor as a user meets it: the brightness slider and the stored contrast, a crossover
// handle drag and its caption (also while the unit renders on another thread), meters that move
// with rendered audio, a screenshot of the whole editor for people to look at, and a pinch or drag
// of the whole editor around the freeze button.

#include "tests/interface/EditorControllerFixture.h"
#include "tests/support/MouseInput.h"
#include "tests/unit/UnitTestSupport.h"

#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/PluginFrameEx.h"
#include "src/interface/AnalysisStripView.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UISlider.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace orv::test;
using Model = OrvZelkProViewBase;

namespace {

struct Looks {
    float frame;
    double surface, meters, spectro; // the grey of each view's contrast colour
    bool operator==(const Looks&) const = default;
};

Looks looks(AudioUnitViewController& c)
{
    return {c.pluginFrame()->contrast, c.mainView()->baseClass().colorContrast.red,
            c.meters()->baseClass().colorContrast.red, c.spectro()->baseClass().colorContrast.red};
}

// Moves the slider as a user drags it, to `position` of UISlider::kSteps.
void userMoves(platform::UISlider& slider, int position) { slider.control()->setSliderPosition(position); }

} // namespace

TEST_F(EditorController, TheSliderAndTheStoredContrastAreComplements)
{
    makeBoundEditor();
    auto& c = *controller;
    auto& unit = *c.audioUnit();

    // Stored contrast → slider and surface only.
    unit.setParameter(14, 0.3f);
    runMainQueue();
    Looks expected = looks(c);
    c.updateColors();
    EXPECT_EQ(c.brightnessSlider()->value(), 0.7f);
    EXPECT_EQ(looks(c), expected) << "the echo of parameter 14 already set the surface";
    EXPECT_DOUBLE_EQ(c.mainView()->baseClass().colorContrast.red, double(0.3f));

    // Slider → all four views and the stored contrast.
    c.touchesLocked = false;
    userMoves(*c.brightnessSlider(), 250);
    EXPECT_EQ(unit.getParameter(14), 0.75f);
    EXPECT_TRUE(c.touchesLocked);
    EXPECT_EQ(looks(c), (Looks{0.25f, 0.75, 0.75, 0.75}));
    runMainQueue(); // the echo of 0.75 gives the surface the same grey
    EXPECT_DOUBLE_EQ(c.mainView()->baseClass().colorContrast.red, 0.75);
}

TEST_F(EditorController, WithoutAUnitTheSliderOnlyRecoloursTheViews)
{
    controller->view();
    auto& c = *controller;
    c.updateColors();
    EXPECT_EQ(c.brightnessSlider()->value(), 0.0f);
    userMoves(*c.brightnessSlider(), 600);
    EXPECT_EQ(looks(c).frame, 0.6f);
    EXPECT_EQ(looks(c).meters, 1 - double(0.6f));
}

TEST_F(EditorController, TheButtonsAndTheLongPressWorkThroughTheController)
{
    controller->view();
    auto& c = *controller;
    ASSERT_TRUE(c.brightnessSlider()->isHidden());
    EXPECT_TRUE(c.contrastButton()->isHidden()) << "the buttons wait for a long press";
    EXPECT_TRUE(c.freezeButton()->isHidden());

    // A long press held on the editor's root shows both buttons, the next one hides them again.
    c.longPressGesture()->minimumPressDuration = 0.02;
    QWidget* root = c.view();
    root->resize(1024, 768);
    const auto holdFor = [root](int ms) {
        const QPointF at(500, 30); // over the title strip: no control under the pointer
        QMouseEvent press(QEvent::MouseButtonPress, at, at, root->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(root, &press);
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, root->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(root, &release);
    };
    holdFor(80);
    EXPECT_FALSE(c.contrastButton()->isHidden());
    EXPECT_FALSE(c.freezeButton()->isHidden());
    EXPECT_FALSE(c.touchesLocked) << "released";
    holdFor(80);
    EXPECT_TRUE(c.contrastButton()->isHidden());
    EXPECT_TRUE(c.freezeButton()->isHidden());

    c.contrastButton()->click();
    EXPECT_FALSE(c.brightnessSlider()->isHidden());
    EXPECT_TRUE(c.touchesLocked);
    c.contrastButton()->click();
    EXPECT_TRUE(c.brightnessSlider()->isHidden());
    EXPECT_FALSE(c.touchesLocked);
    c.freezeButton()->click();
    EXPECT_FALSE(c.isSizeable);
    c.freezeButton()->click();
    EXPECT_TRUE(c.isSizeable);
}

namespace {

struct DragCase {
    const char* name;
    bool renderingElsewhere;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class CaptionDrag : public EditorController, public testing::WithParamInterface<DragCase> {};

} // namespace

TEST_P(CaptionDrag, TheCaptionShowsTheNewFrequencyAtOnce)
{
    makeBoundEditor();
    auto& c = *controller;
    auto unit = c.audioUnit();
    c.view()->resize(1024, 768);
    c.view()->show();
    runMainQueue();
    c.mainView()->grab(); // one drawing pass lays out the touch areas

    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0};
    std::thread renderer;
    if (GetParam().renderingElsewhere) {
        unit->setMaximumFramesToRender(512);
        unit->allocateRenderResources();
        renderer = std::thread([&] {
            const auto input = StereoSignal::sine(512, 0.5, 440.0);
            const auto block = unit->internalRenderBlock();
            // One block per period, as a host's audio callback renders: the change made between
            // two blocks waits for the next one to reach the filters.
            while (!stop.load()) {
                renderThrough(block, input, 512);
                ++rendered;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        while (rendered.load() < 2)
            std::this_thread::yield();
    }

    auto& m = c.mainView()->baseClass();
    const QPointF handle = m.hotspotFrequency2Path.bounds().center();
    const QPointF at(handle.x() * m.viewScale.width() + m.viewOffset.x(),
                     handle.y() * m.viewScale.height() + m.viewOffset.y());
    const std::int64_t before = m.valueFrequencyReal2;
    const float valueBefore = unit->getParameter(6);
    c.mainView()->touchesBegan(at);
    c.mainView()->touchesMoved(at + QPointF(30, 0));
    c.mainView()->touchesEnded(at + QPointF(60, 0));
    runMainQueue();
    const std::int64_t shown = m.valueFrequencyReal2;

    stop = true;
    if (renderer.joinable())
        renderer.join();
    EXPECT_GT(unit->getParameter(6), valueBefore);
    EXPECT_GT(shown, before);
    // The caption shows whole Hertz of the settled frequency.
    EXPECT_EQ(shown, std::int64_t(std::trunc(unit->getFrequency(2))));
}

INSTANTIATE_TEST_SUITE_P(Controller, CaptionDrag,
                         testing::Values(DragCase{"Idle", false}, DragCase{"WhileRendering", true}),
                         [](const testing::TestParamInfo<DragCase>& info) { return info.param.name; });

TEST_F(EditorController, RenderedAudioMovesTheMetersAndTheBoundEditorIsPhotographed)
{
    makeBoundEditor();
    auto& c = *controller;
    auto unit = c.audioUnit();
    c.view()->resize(1024, 768);
    c.view()->show();
    for (std::int32_t address : {3, 4, 9, 10, 11, 12, 13})
        unit->setParameter(address, 1.0f);
    for (std::int32_t b = 1; b <= 5; ++b)
        unit->setParameter(1000 * b + 3, 0.2f); // low thresholds: every band compresses
    runMainQueue();
    const auto needles = [&] {
        const auto& m = c.meters()->baseClass();
        return std::vector<double>{m.value1Meter1, m.value2Meter1, m.value3Meter1, m.value4Meter1, m.value5Meter1,
                                   m.value1Meter3, m.value2Meter3, m.value3Meter3, m.value4Meter3, m.value5Meter3};
    };
    const auto resting = needles();

    unit->setMaximumFramesToRender(512);
    unit->allocateRenderResources();
    StereoSignal input = StereoSignal::sine(48000, 0.8, 110.0);
    const StereoSignal high = StereoSignal::sine(48000, 0.5, 6000.0);
    for (std::size_t i = 0; i < input.frames(); ++i) {
        input.left[i] += high.left[i];
        input.right[i] += high.right[i];
    }
    platform::AUAudioUnitStatus status = 0;
    renderThrough(unit->internalRenderBlock(), input, 512, &status);
    ASSERT_EQ(status, 0);
    for (int i = 0; i < 4; ++i)
        c.onTimer();
    const auto moved = needles();
    EXPECT_NE(moved, resting);
    for (double needle : moved)
        EXPECT_TRUE(std::isfinite(needle));

    runMainQueue();
    const QImage shot = c.view()->grab().toImage();
    EXPECT_TRUE(shot.save(QString(ORV_BUILD_DIR) + "/editor_bound.png"));
    // The panel fills the 4:3 plug-in view, centred: its middle is not the root's empty background.
    EXPECT_EQ(c.pluginView()->geometry(), QRect(0, 0, 1024, 768));
}

namespace {

using orv::test::mouse;

void drag(QWidget* target, QPointF from, QPointF to)
{
    mouse(target, QEvent::MouseButtonPress, from);
    mouse(target, QEvent::MouseMove, (from + to) / 2);
    mouse(target, QEvent::MouseMove, to);
    mouse(target, QEvent::MouseButtonRelease, to);
}

} // namespace

TEST_F(EditorController, ADragOnThePanelsBackgroundMovesTheEditorAndAKnobDragDoesNot)
{
    makeBoundEditor();
    auto& c = *controller;
    c.view()->resize(1024, 768);
    c.view()->show();
    runMainQueue();
    c.mainView()->grab();
    ASSERT_EQ(c.pluginView()->geometry(), QRect(0, 0, 1024, 768));

    // The title holds no control: the surface frees the touches and the pan moves the view.
    drag(c.mainView(), {240, 120}, {300, 150});
    EXPECT_EQ(c.pluginView()->geometry(), QRect(60, 30, 1024, 768));
    c.viewDidLayoutSubviews();
    EXPECT_EQ(c.pluginView()->geometry(), QRect(0, 0, 1024, 768)) << "the pan gave the layout back";

    // A crossover handle holds the touches: the handle moves, the view stays.
    auto& m = c.mainView()->baseClass();
    const QPointF handle = m.hotspotFrequency3Path.bounds().center() * m.viewScale.width() + m.viewOffset;
    const float before = c.audioUnit()->getParameter(7);
    drag(c.mainView(), handle, handle + QPointF(40, 0));
    EXPECT_EQ(c.pluginView()->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_GT(c.audioUnit()->getParameter(7), before);
    EXPECT_FALSE(c.touchesLocked);
}

namespace {

// A turn of the wheel with Ctrl held: one step of a pinch. Each turn carries its own time, as a
// user's turns do (the recognisers take a turn delivered again to a parent with the same time as
// the same turn).
void ctrlWheel(QWidget* target, QPointF at, int angle)
{
    static quint64 timestamp = 1000;
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::ControlModifier,
                  Qt::NoScrollPhase, false);
    e.setTimestamp(++timestamp);
    QApplication::sendEvent(target, &e);
}

// On the panel's title, where no control takes the pointer, whatever the panel's size.
QPointF onTheTitle(const QWidget* mainView)
{
    return {mainView->width() * 240 / 1024.0, mainView->height() * 120 / 768.0};
}

} // namespace

// A tap, the root view made smaller, the view frozen as a pinch (or a drag) starts and freed while
// it runs: the gesture never began on the view, so its later steps leave the view as the layout
// placed it, not a scaled (or moved) copy of the frame the tap kept before the resize. The layout
// keeps following the root view, and the next pinch and drag act on the view as it stands.
TEST_F(EditorController, AGestureBegunWhileFrozenLeavesTheViewAloneWhenFreedMidWay)
{
    makeBoundEditor();
    auto& c = *controller;
    QWidget* root = c.view();
    c.pinchGesture()->scalePerWheelStep = 2; // binary-exact steps
    // The wheel's pause ends a pinch; none comes between its steps, as no event is processed there.
    const auto endThePinch = [&c] {
        EXPECT_TRUE(QTest::qWaitFor([&c] { return !c.pinchGesture()->isUnderWay(); }, 10000))
            << "the wheel's pause never ended the pinch";
    };

    for (const bool pinch : {true, false}) {
        SCOPED_TRACE(pinch ? "pinch" : "drag");
        root->resize(1024, 768);
        root->show();
        runMainQueue();
        ASSERT_EQ(c.pluginView()->geometry(), QRect(0, 0, 1024, 768));
        mouse(c.mainView(), QEvent::MouseButtonPress, onTheTitle(c.mainView()));
        mouse(c.mainView(), QEvent::MouseButtonRelease, onTheTitle(c.mainView()));
        root->resize(640, 480);
        ASSERT_EQ(c.pluginView()->geometry(), QRect(0, 0, 640, 480));

        const QPointF at = onTheTitle(c.mainView());
        c.freezeButton()->click();
        ASSERT_FALSE(c.isSizeable);
        if (pinch) {
            ctrlWheel(c.mainView(), at, -120);
            ASSERT_TRUE(c.pinchGesture()->isUnderWay());
        } else {
            mouse(c.mainView(), QEvent::MouseButtonPress, at);
            mouse(c.mainView(), QEvent::MouseMove, at + QPointF(20, 10));
            ASSERT_TRUE(c.panGesture()->isUnderWay());
        }
        c.freezeButton()->click();
        ASSERT_TRUE(c.isSizeable);
        if (pinch)
            ctrlWheel(c.mainView(), at, -120);
        else
            mouse(c.mainView(), QEvent::MouseMove, at + QPointF(40, 30));
        EXPECT_EQ(c.pluginView()->geometry(), QRect(0, 0, 640, 480));
        root->resize(800, 600);
        EXPECT_EQ(c.pluginView()->geometry(), QRect(0, 0, 800, 600)) << "the layout follows the root view";
        if (pinch)
            endThePinch();
        else
            mouse(c.mainView(), QEvent::MouseButtonRelease, at + QPointF(40, 30));

        // An ordinary pinch and drag after it start from the view as it stands.
        ctrlWheel(c.mainView(), onTheTitle(c.mainView()), -120);
        EXPECT_EQ(c.pluginView()->geometry(), QRect(200, 150, 400, 300));
        endThePinch();
        drag(c.mainView(), onTheTitle(c.mainView()), onTheTitle(c.mainView()) + QPointF(40, 30));
        EXPECT_EQ(c.pluginView()->geometry(), QRect(240, 180, 400, 300));
    }
}

TEST_F(EditorController, AHostsOutOfRangeWritesShowAsTheTreeReadsThemAndEveryControlStillMoves)
{
    makeBoundEditor();
    auto& c = *controller;
    c.view()->resize(512, 384); // small: every step draws the panel anew
    c.view()->show();
    runMainQueue();
    const auto tree = c.audioUnit()->parameterTree();
    const auto value = [&](std::uint64_t address) { return tree->parameterWithAddress(address)->value(); };
    auto& m = c.mainView()->baseClass();
    // Drags the control under `area` 10 view units left, then 20 right, and tells whether the
    // unit's `address` took a step.
    const auto moves = [&](const drawing::BezierPath Model::*area, std::uint64_t address) {
        c.mainView()->grab(); // the touch areas as the values now place them
        const QPointF at = (m.*area).bounds().center() * m.viewScale.width() + m.viewOffset;
        const float before = value(address);
        drag(c.mainView(), at, at - QPointF(10, 0));
        const float left = value(address);
        drag(c.mainView(), at - QPointF(10, 0), at + QPointF(10, 0));
        const float right = value(address);
        runMainQueue();
        return left != before || right != left;
    };

    const float inf = std::numeric_limits<float>::infinity();
    const float biggest = std::numeric_limits<float>::max();
    for (const float written : {5.0f, -3.0f, inf, -inf, biggest, -biggest, std::nanf(""), 0.3f}) {
        SCOPED_TRACE(written);
        tree->parameterWithAddress(kFrequency1)->setValue(written); // as a host's automation writes
        tree->parameterWithAddress(kCompander1Threshold)->setValue(written);
        runMainQueue();
        EXPECT_EQ(m.valueFrequency1, value(kFrequency1));
        EXPECT_EQ(m.valueThreshold, value(kCompander1Threshold));
        EXPECT_EQ(c.meters()->baseClass().value1Threshold, value(kCompander1Threshold));
        EXPECT_TRUE(moves(&Model::hotspotFrequency1Path, kFrequency1));
        EXPECT_TRUE(moves(&Model::hotspotFrequency2Path, kFrequency2));
        EXPECT_TRUE(moves(&Model::hotspotFrequency3Path, kFrequency3));
        EXPECT_TRUE(moves(&Model::hotspotFrequency4Path, kFrequency4));
        EXPECT_TRUE(moves(&Model::hotspotThresholdPath, kCompander1Threshold));
    }
}
