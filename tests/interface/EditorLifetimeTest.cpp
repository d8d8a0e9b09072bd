// The editor outlives nothing a host may delete: a host that deletes the widget it embedded the
// editor in takes the controller's views with it while the controller and its unit live on. Work
// already posted, later parameter changes from other threads and the refresh timer then find no
// view and touch nothing; the next view() builds a new editor, bound to the same unit.

#include "tests/interface/EditorControllerFixture.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <thread>

using namespace orv::test;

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
