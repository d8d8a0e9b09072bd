// The built plug-in as a host meets it: found and instantiated through the registry on its worker
// thread, its editor requested from the unit and shown offscreen on the main thread. A drag on the
// control surface reaches the kernel, a preset change moves the surface, rendered audio moves the
// meters, and the whole editor is written to build/editor_end_to_end.png for people to look at.

#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include "platform/audiounit/AUAudioUnitFactory.h"
#include "platform/audiounit/AudioComponentRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace platform;

namespace {

const AudioComponentDescription kOrvZelkPro{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 2, 0};

// Lets the host's event loop run for `milliseconds`: the plug-in's main-queue work and its timer.
void runEventLoop(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    orv::test::drainMainQueue();
}

void mouse(QWidget* target, QEvent::Type type, QPointF at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(EditorEndToEnd, TheRegistrysUnitBringsItsBoundEditor)
{
    orv::test::PrintCapture printed; // host and plug-in share one printer
    ::setenv("ORV_AUDIO_UNIT_PATH", ORV_APP_BUNDLE "/PlugIns", 1);
    auto& registry = AudioComponentRegistry::shared();
    registry.rescan();

    // Instantiated and its editor requested on the registry's worker thread, as a host does.
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<AUAudioUnit> unit;
    AUAudioUnitFactory* principal = nullptr;
    bool finished = false;
    registry.instantiate(kOrvZelkPro, kAudioComponentInstantiation_None,
                         [&](std::shared_ptr<AUAudioUnit> made, std::optional<NSError>) {
                             AUAudioUnitFactory* editor = nullptr;
                             if (made)
                                 made->requestViewController([&](AUAudioUnitFactory* vc) { editor = vc; });
                             std::lock_guard lock(mutex);
                             unit = std::move(made);
                             principal = editor;
                             finished = true;
                             done.notify_one();
                         });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; }));
    }
    ASSERT_TRUE(unit);
    ASSERT_NE(principal, nullptr);

    // Embedded on the main thread, after the unit's wiring step was posted: the editor binds anyway.
    runEventLoop(20);
    QWidget host;
    host.resize(1024, 768);
    QWidget* editor = principal->view();
    ASSERT_NE(editor, nullptr);
    editor->setParent(&host);
    editor->setGeometry(0, 0, 1024, 768);
    host.show();
    runEventLoop(100);
    QWidget* surface = editor->findChild<QWidget*>("mainView");
    QWidget* meters = editor->findChild<QWidget*>("meters");
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(meters, nullptr);
    ASSERT_EQ(surface->size(), QSize(1024, 768));

    // The wiring step ran before the host embedded the editor; the editor bound when it loaded.
    const auto lines = printed.lines();
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    EXPECT_LT(at("AU Diagnostics: WARNING: Plugin view is not loaded."),
              at("AU Diagnostics: Connected parameters to the plugins interface."));
    EXPECT_NE(at("AU Diagnostics: Connected parameters to the plugins interface."), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("editor received parameter : ", 0) == 0; }),
              53);

    // A drag on the second crossover handle (its place at the default split points) reaches the
    // kernel: the tree's value comes from the signal path.
    auto tree = unit->parameterTree();
    const float before = tree->parameterWithAddress(6)->value();
    const QPointF handle(493, 290);
    mouse(surface, QEvent::MouseButtonPress, handle);
    mouse(surface, QEvent::MouseMove, handle + QPointF(30, 0));
    mouse(surface, QEvent::MouseMove, handle + QPointF(60, 0));
    mouse(surface, QEvent::MouseButtonRelease, handle + QPointF(60, 0));
    EXPECT_GT(tree->parameterWithAddress(6)->value(), before + 0.05f);
    runEventLoop(50);

    // A preset chosen by the host moves the surface.
    const QImage beforePreset = surface->grab().toImage();
    const auto presets = unit->factoryPresets();
    ASSERT_TRUE(presets && presets->size() >= 3);
    unit->setCurrentPreset((*presets)[2]);
    runEventLoop(50);
    EXPECT_NE(surface->grab().toImage(), beforePreset);

    // Rendered audio moves the meters on the editor's timer.
    for (AUParameterAddress address : {3, 9, 10, 11, 12, 13})
        tree->parameterWithAddress(address)->setValue(1.0f);
    runEventLoop(100);
    const QImage restingMeters = meters->grab().toImage();
    unit->setMaximumFramesToRender(512);
    unit->outputBusses()[0].setFormat(AVAudioFormat(48000, 2));
    unit->allocateRenderResources();
    const auto input = orv::test::StereoSignal::sine(24000, 0.8, 300.0);
    AUAudioUnitStatus status = 0;
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512, &status);
    EXPECT_EQ(status, 0);
    runEventLoop(150);
    EXPECT_NE(meters->grab().toImage(), restingMeters);

    EXPECT_TRUE(host.grab().toImage().save(ORV_BUILD_DIR "/editor_end_to_end.png"));
    unit->deallocateRenderResources();
    editor->setParent(nullptr); // the principal object owns its view
    runEventLoop(10);
}
