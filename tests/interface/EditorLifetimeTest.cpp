// The editor outlives nothing a host may delete: a host that deletes the widget it embedded the
// editor in takes the controller's views with it while the controller and its unit live on. Work
// already posted, later parameter changes from other threads and the refresh timer then find no
// view and touch nothing; the next view() builds a new editor, bound to the same unit.

// The kernel's header first: it names a member `slots`, which Qt's headers define as a keyword.
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"

#include "tests/interface/EditorControllerFixture.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"
#include "tests/support/MouseInput.h"

#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIViewAlpha.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <ostream>
#include <memory>
#include <thread>

using namespace orv::test;
using orv::test::mouse;

namespace {

// A host's window holding the editor's root view, as a container application embeds it.
std::unique_ptr<QWidget> embedInHost(AudioUnitViewController& controller)
{
    auto host = std::make_unique<QWidget>();
    host->resize(1024, 768);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
    host->show();
    return host;
}

// Sets `address` to `value` on the unit's tree from a thread of its own, as a host's automation
// does; the observer only posts the change to the main queue.
void setFromAnotherThread(const std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit>& unit, std::uint64_t address,
                          float value)
{
    std::thread host([&] { unit->parameterTree()->parameterWithAddress(address)->setValue(value); });
    host.join();
}

} // namespace

TEST_F(EditorController, AHostDeletingTheEmbeddedEditorLeavesNothingPointingAtItsViews)
{
    makeBoundEditor();
    const auto unit = controller->audioUnit();
    // Twice: the editor built again must be forgotten again when its host deletes it.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto host = embedInHost(*controller);
        const QPointer<QWidget> surface = controller->mainView();
        setFromAnotherThread(unit, 1003, 0.25f); // posted before the host deletes the editor
        printed.clear();
        host.reset();

        ASSERT_TRUE(surface.isNull()) << "the views went with the host's widget";
        EXPECT_FALSE(controller->isViewLoaded());
        EXPECT_EQ(controller->mainView(), nullptr);
        EXPECT_EQ(controller->meters(), nullptr);
        EXPECT_EQ(controller->spectro(), nullptr);
        EXPECT_EQ(controller->pluginView(), nullptr);
        EXPECT_EQ(controller->currentView(), nullptr);
        EXPECT_EQ(controller->timer(), nullptr) << "the refresh timer went with the root view";

        runMainQueue(); // the change posted while the view lived
        setFromAnotherThread(unit, 2005, 0.75f);
        runMainQueue(); // a change made once the view was gone
        const auto modulo = controller->modulo();
        for (int tick = 0; tick < 3; ++tick)
            controller->onTimer();
        EXPECT_EQ(controller->modulo(), modulo) << "no view, nothing counted";
        // The delegate's entries are public: with no view, the view options find nothing to move.
        for (const std::int64_t option : {4, 1003, 1005, 10002})
            controller->onOrvZelkProViewOption(option, 1.0f);
        EXPECT_TRUE(receivedAddresses().empty());
        EXPECT_TRUE(printed.linesStartingWith("AU Diagnostics: The strong self shit is nil.").empty())
            << "the controller itself is still there";

        // Asked again, the controller builds a new editor that shows the unit's values as they are
        // now and follows it from then on.
        QWidget* root = controller->view();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(controller->mainView(), nullptr);
        EXPECT_EQ(controller->mainView()->viewController(), controller.get());
        EXPECT_EQ(controller->meters()->viewController(), controller.get());
        EXPECT_EQ(controller->spectro()->viewController(), controller.get());
        EXPECT_EQ(controller->mainView()->delegate(), controller.get());
        ASSERT_NE(controller->timer(), nullptr);
        EXPECT_TRUE(controller->timer()->isActive());
        EXPECT_EQ(receivedAddresses().size(), 53u) << "every current value handed to the new surface";
        EXPECT_EQ(printed.linesStartingWith("editor received parameter : address: 1003, value: 0.25").size(), 1u);
        EXPECT_EQ(printed.linesStartingWith("editor received parameter : address: 2005, value: 0.75").size(), 1u);
        EXPECT_TRUE(printed.linesStartingWith("AU Diagnostics: Retriving parameters").empty())
            << "the binding outlived the views; it is not made twice";

        printed.clear();
        setFromAnotherThread(unit, 3003, 0.5f);
        runMainQueue();
        EXPECT_EQ(receivedAddresses(), (std::vector<long long>{3003}));
        root->show();
        controller->onTimer();
        EXPECT_EQ(controller->modulo(), modulo + 1) << "the new surface is refreshed";
    }
}

TEST_F(EditorController, AnEditorDeletedBeforeItsWiringStepRanIsBoundWhenBuiltAgain)
{
    controller->createAudioUnit(kDescription); // the wiring step is posted, not yet run
    delete controller->view();
    runMainQueue();
    EXPECT_EQ(printed.linesStartingWith("AU Diagnostics: WARNING: Plugin view is not loaded.").size(), 1u);
    EXPECT_FALSE(controller->isBound());
    printed.clear();
    controller->view();
    EXPECT_TRUE(controller->isBound());
    EXPECT_EQ(receivedAddresses().size(), 53u);
}

namespace {

// A press and release on the centre of one of the panel's touch areas, as drawn by the last pass.
void tap(OrvZelkProView& surface, const drawing::BezierPath& area)
{
    const auto& m = surface.baseClass();
    const QPointF centre = area.bounds().center();
    const QPointF at(centre.x() * m.viewScale.width() + m.viewOffset.x(),
                     centre.y() * m.viewScale.height() + m.viewOffset.y());
    surface.touchesBegan(at);
    surface.touchesEnded(at);
}

// What the editor shows of the solo, and what the unit does.
struct SoloSeen {
    std::int64_t surface;   // the band the surface solos
    std::int64_t spectrum;  // the band the spectrum draws alone
    float kernel;           // the band the kernel plays alone
    std::array<bool, 5> badges;
    std::array<bool, 5> shownActive;
    bool operator==(const SoloSeen&) const = default;
    friend void PrintTo(const SoloSeen& s, std::ostream* out)
    {
        *out << "surface " << s.surface << ", spectrum " << s.spectrum << ", kernel " << s.kernel << ", badges";
        for (const bool on : s.badges)
            *out << ' ' << on;
        *out << ", shown active";
        for (const bool on : s.shownActive)
            *out << ' ' << on;
    }
};

SoloSeen soloSeen(AudioUnitViewController& c)
{
    const auto& m = c.mainView()->baseClass();
    return {c.soloedBand(),
            c.spectro()->baseClass().unitSource.getSolo(),
            c.audioUnit()->kernelAdapter()->kernel().multiband().fSoloMode,
            {m.isSolo1, m.isSolo2, m.isSolo3, m.isSolo4, m.isSolo5},
            {m.isProcessing1, m.isProcessing2, m.isProcessing3, m.isProcessing4, m.isProcessing5}};
}

} // namespace

TEST_F(EditorController, AnEditorBuiltAgainShowsTheSoloTheUnitPlaysAndEndsItWithOneTouch)
{
    makeBoundEditor();
    const auto unit = controller->audioUnit();
    unit->setParameter(kCompander4Active, 0.0f); // band 4 off before the solo, and after it
    auto host = embedInHost(*controller);
    runMainQueue();
    controller->mainView()->grab(); // one drawing pass lays out the touch areas
    tap(*controller->mainView(), controller->mainView()->baseClass().hotspotSolo3Path);
    const SoloSeen soloed{3, 3, 3.0f, {false, false, true, false, false}, {false, false, true, false, false}};
    ASSERT_EQ(soloSeen(*controller), soloed);

    host.reset();
    runMainQueue();
    host = embedInHost(*controller);
    runMainQueue();
    EXPECT_EQ(soloSeen(*controller), soloed) << "the rebuilt editor shows the band the unit plays alone";
    EXPECT_EQ(controller->mainView()->getSelected(), 3);
    EXPECT_EQ(controller->mainView()->baseClass().valueAttack, unit->getParameter(kCompander3Attack))
        << "the knobs show the soloed band";

    // The badge it shows ends the solo in the unit too, and the bands come back as the unit has them.
    controller->mainView()->grab();
    tap(*controller->mainView(), controller->mainView()->baseClass().hotspotSolo3Path);
    EXPECT_EQ(soloSeen(*controller),
              (SoloSeen{0, 0, 0.0f, {false, false, false, false, false}, {true, true, true, false, true}}));

    // Built again without a solo, the editor shows none.
    host.reset();
    host = embedInHost(*controller);
    runMainQueue();
    EXPECT_EQ(soloSeen(*controller),
              (SoloSeen{0, 0, 0.0f, {false, false, false, false, false}, {true, true, true, false, true}}));
}

TEST_F(EditorController, WhatTheControllerKeepsOfItsViewsIsWhatAnEditorBuiltAgainShows)
{
    makeBoundEditor();
    auto& c = *controller;
    auto host = embedInHost(c);
    runMainQueue();
    c.mainView()->grab();
    const QRect fitted(0, 0, 1024, 768);
    ASSERT_EQ(c.pluginView()->geometry(), fitted);

    // A pan on the panel's title, cut short by the host deleting the editor: the pan goes with
    // the views and holds nothing in the editor built after it.
    mouse(c.mainView(), QEvent::MouseButtonPress, {240, 120});
    mouse(c.mainView(), QEvent::MouseMove, {270, 135});
    mouse(c.mainView(), QEvent::MouseMove, {300, 150});
    ASSERT_EQ(c.pluginView()->geometry(), fitted.translated(60, 30));
    ASSERT_TRUE(c.lockAutoLayout());
    host.reset();
    host = embedInHost(c);
    runMainQueue();
    EXPECT_FALSE(c.lockAutoLayout());
    EXPECT_EQ(c.pluginView()->geometry(), fitted) << "the editor built again is laid out";

    // The slider shown holds the touches; the slider built again is hidden, and holds none.
    c.onContrastButton(c.contrastButton());
    ASSERT_TRUE(c.touchesLocked);
    host.reset();
    host = embedInHost(c);
    runMainQueue();
    EXPECT_TRUE(c.brightnessSlider()->isHidden());
    EXPECT_FALSE(c.touchesLocked);

    // Frozen stays frozen, and the freeze button built again says so.
    c.onFreezeButton(c.freezeButton());
    ASSERT_FALSE(c.isSizeable);
    ASSERT_EQ(platform::alpha(c.freezeButton()), 1.0);
    host.reset();
    host = embedInHost(c);
    runMainQueue();
    EXPECT_FALSE(c.isSizeable);
    EXPECT_EQ(platform::alpha(c.freezeButton()), 1.0);
}
