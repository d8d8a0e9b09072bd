/*
 * Tests UIViewController's lazily built root view, its layout hook, embedding of child
 * controllers, teardown and thread affinity. RecordingController logs each overridden hook the
 * base calls into `calls`, so each test can compare the exact sequence of hooks. settle() pumps
 * the Qt event loop so that show and resize events reach the view before counts are checked.
 */
#include "platform/uikit/UIViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::UIViewController;

namespace {

// Records the calls the base makes, in order.
class RecordingController : public UIViewController {
public:
    // Hook names in the order the base called them; viewDidLoad appends isViewLoaded() as 0 or 1.
    std::vector<std::string> calls;
    // When true, loadView installs a QLabel in place of the base's view, so a subclass's own root
    // view can be told apart from the default.
    bool customView = false;

protected:
    void loadView() override
    {
        calls.push_back("loadView");
        if (customView)
            setView(new QLabel("custom"));
        else
            UIViewController::loadView();
    }
    // Recording isViewLoaded() here makes the expected "viewDidLoad:1" prove that the view is
    // already set when this hook runs.
    void viewDidLoad() override { calls.push_back("viewDidLoad:" + std::to_string(isViewLoaded())); }
    void viewDidLayoutSubviews() override { calls.push_back("layout"); }
    void didMoveToParentViewController(UIViewController* parent) override
    {
        calls.push_back(parent ? "moved" : "left");
    }
};

// Several passes, so that events posted while earlier ones are handled are also delivered before
// the checks.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(UIViewController, TheViewIsBuiltOnFirstUseOnly)
{
    struct Case {
        const char* name;
        bool customView;
        int viewCalls;
        std::vector<std::string> calls;
    };
    // For example, three view() calls still log a single loadView/viewDidLoad pair and return the
    // same pointer each time, so the view is built only once.
    const std::vector<Case> cases = {
        {"never asked: nothing built", false, 0, {}},
        {"asked once: loadView then viewDidLoad", false, 1, {"loadView", "viewDidLoad:1"}},
        {"asked three times: built once", false, 3, {"loadView", "viewDidLoad:1"}},
        {"a subclass's own root view", true, 2, {"loadView", "viewDidLoad:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingController controller;
        controller.customView = c.customView;
        EXPECT_FALSE(controller.isViewLoaded());
        // Querying a second time checks that isViewLoaded() itself never triggers loadView, which
        // is why the zero-call case expects an empty log.
        EXPECT_FALSE(controller.isViewLoaded()); // asking does not build
        QWidget* first = nullptr;
        for (int i = 0; i < c.viewCalls; ++i) {
            QWidget* view = controller.view();
            ASSERT_NE(view, nullptr);
            if (first == nullptr)
                first = view;
            EXPECT_EQ(view, first);
        }
        EXPECT_EQ(controller.isViewLoaded(), c.viewCalls > 0);
        EXPECT_EQ(controller.calls, c.calls);
        if (c.customView) {
            EXPECT_NE(qobject_cast<QLabel*>(first), nullptr);
        }
    }
}

TEST(UIViewController, EveryResizeOfTheRootViewLaysOut)
{
    RecordingController controller;
    QWidget* view = controller.view();
    // Drops the loadView/viewDidLoad entries so that only layout entries remain, as the final loop
    // requires.
    controller.calls.clear();
    view->resize(300, 200);
    view->show();
    settle();
    const auto afterShow = controller.calls.size();
    // Showing may lay out more than once, so only a lower bound is checked and later counts are
    // taken relative to it.
    EXPECT_GE(afterShow, 1u);
    view->resize(400, 250);
    settle();
    EXPECT_EQ(controller.calls.size(), afterShow + 1);
    // QWidget::resize to the current size sends no resize event, so the count must not change.
    view->resize(400, 250); // same size: no resize, no layout
    settle();
    EXPECT_EQ(controller.calls.size(), afterShow + 1);
    for (const auto& call : controller.calls)
        EXPECT_EQ(call, "layout");
}

TEST(UIViewController, AnEmbeddedChildFillsItsContainer)
{
    RecordingController parent;
    RecordingController child;
    QWidget* area = new QWidget(parent.view());
    area->setGeometry(10, 20, 320, 240);
    parent.view()->resize(500, 400);
    parent.view()->show();

    EXPECT_FALSE(child.isViewLoaded());
    // Embedding must load the child's view on demand, parent it to `area` and make it follow the
    // area's size.
    parent.embedChildViewController(&child, area);
    EXPECT_EQ(parent.childViewControllers(), std::vector<UIViewController*>{&child});
    EXPECT_EQ(child.parentViewController(), &parent);
    ASSERT_TRUE(child.isViewLoaded());
    EXPECT_EQ(child.view()->parentWidget(), area);
    settle();
    EXPECT_EQ(child.view()->geometry(), area->rect());
    area->resize(200, 150); // pinned to the edges: follows the container
    settle();
    EXPECT_EQ(child.view()->geometry(), QRect(0, 0, 200, 150));
    EXPECT_EQ(child.calls.front(), "moved");

    // Embedding in the parent's own view by default; a second parent takes the child over.
    RecordingController other;
    other.view()->resize(100, 100);
    // With no container given, the other controller's root view is used; the child must first
    // leave its previous parent's list.
    other.embedChildViewController(&child);
    EXPECT_TRUE(parent.childViewControllers().empty());
    EXPECT_EQ(other.childViewControllers(), std::vector<UIViewController*>{&child});
    EXPECT_EQ(child.view()->parentWidget(), other.view());

    child.removeFromParentViewController();
    EXPECT_EQ(child.parentViewController(), nullptr);
    EXPECT_TRUE(other.childViewControllers().empty());
    EXPECT_EQ(child.calls.back(), "left");
}

TEST(UIViewController, AControllerTakesItsViewAlongAndLeavesItsParent)
{
    RecordingController host;
    auto plugIn = std::make_unique<RecordingController>();
    host.embedChildViewController(plugIn.get());
    QPointer<QWidget> embedded = plugIn->view();
    ASSERT_EQ(embedded->parentWidget(), host.view());
    // Destroying the controller must delete its embedded view and remove it from the host's
    // children.
    plugIn.reset();
    EXPECT_TRUE(embedded.isNull());                 // gone from the host's window
    EXPECT_TRUE(host.childViewControllers().empty()); // and from the host's children

    // A view deleted by its Qt parent first simply counts as not loaded.
    RecordingController child;
    {
        // `owner` deletes its child widgets when it leaves scope, including the controller's view,
        // which must then read as not loaded.
        QWidget owner;
        owner.setLayout(nullptr);
        child.view()->setParent(&owner);
    }
    EXPECT_FALSE(child.isViewLoaded());
}

TEST(UIViewController, MadeOnAnotherThreadItBelongsToTheMainThread)
{
    std::unique_ptr<RecordingController> controller;
    // The controller is constructed on a plain std::thread, yet the test expects it and its later
    // view to belong to the application's thread.
    std::thread worker([&] { controller = std::make_unique<RecordingController>(); });
    worker.join();
    EXPECT_EQ(controller->thread(), QApplication::instance()->thread());
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->view()->thread(), QApplication::instance()->thread());
}
