// The built plug-in as a host meets it: found and instantiated through the registry on its worker
// thread, its editor requested from the unit and shown offscreen on the main thread. A drag on the
// control surface reaches the kernel, a preset change moves the surface, rendered audio moves the
// meters, and the whole editor is written to build/editor_end_to_end.png for people to look at.

#include "tests/support/ComponentHost.h"
#include "tests/support/MouseInput.h"
#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include "platform/audiounit/AUAudioUnitFactory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>

using namespace platform;
using orv::test::mouse;

TEST(EditorEndToEnd, TheRegistrysUnitBringsItsBoundEditor)
{
    orv::test::PrintCapture printed; // host and plug-in share one printer
    auto& registry = orv::test::registrySearching(ORV_APP_BUNDLE "/PlugIns");

    // Instantiated and its editor requested on the registry's worker thread, as a host does.
    auto made = orv::test::instantiateAndWait(registry, orv::test::kOrvZelkPro, orv::test::EditorRequest::onCompletion);
    const std::shared_ptr<AUAudioUnit> unit = std::move(made.unit);
    AUAudioUnitFactory* const principal = made.editor;
    ASSERT_TRUE(unit);
    ASSERT_NE(principal, nullptr);

    // Embedded on the main thread, after the unit's wiring step was posted: the editor binds anyway.
    orv::test::runEventLoopFor(20);
    QWidget host;
    host.resize(1024, 768);
    QWidget* editor = principal->view();
    ASSERT_NE(editor, nullptr);
    editor->setParent(&host);
    editor->setGeometry(0, 0, 1024, 768);
    host.show();
    orv::test::runEventLoopFor(100);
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
    orv::test::runEventLoopFor(50);

    // A preset chosen by the host moves the surface.
    const QImage beforePreset = surface->grab().toImage();
    const auto presets = unit->factoryPresets();
    ASSERT_TRUE(presets && presets->size() >= 3);
    unit->setCurrentPreset((*presets)[2]);
    orv::test::runEventLoopFor(50);
    EXPECT_NE(surface->grab().toImage(), beforePreset);

    // Rendered audio moves the meters on the editor's timer.
    for (AUParameterAddress address : {3, 9, 10, 11, 12, 13})
        tree->parameterWithAddress(address)->setValue(1.0f);
    orv::test::runEventLoopFor(100);
    const QImage restingMeters = meters->grab().toImage();
    unit->setMaximumFramesToRender(512);
    unit->outputBusses()[0].setFormat(AVAudioFormat(48000, 2));
    unit->allocateRenderResources();
    const auto input = orv::test::StereoSignal::sine(24000, 0.8, 300.0);
    AUAudioUnitStatus status = 0;
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512, &status);
    EXPECT_EQ(status, 0);
    orv::test::runEventLoopFor(150);
    EXPECT_NE(meters->grab().toImage(), restingMeters);

    EXPECT_TRUE(host.grab().toImage().save(ORV_BUILD_DIR "/editor_end_to_end.png"));
    unit->deallocateRenderResources();
    editor->setParent(nullptr); // the principal object owns its view
    orv::test::runEventLoopFor(10);
}
