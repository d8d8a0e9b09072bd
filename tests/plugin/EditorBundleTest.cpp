// The built plug-in bundle as a host meets it: found and instantiated through the registry, its
// editor requested on the instantiation's thread and embedded on the main thread. The host and the
// plug-in share one printer, one main queue (run by the host's Qt event loop) and one registry.

#include "tests/support/ComponentHost.h"
#include "tests/support/test_support.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"
#include "platform/uikit/UIViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Every printed line with whether the main thread printed it.
class ThreadedPrintLog {
public:
    ThreadedPrintLog()
    {
        previous_ = setPrintObserver([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({std::string(line), MainQueue::isMainThread()});
        });
    }
    ~ThreadedPrintLog() { setPrintObserver(std::move(previous_)); }

    // Whether `line` was printed, and on the main thread. [main thread]
    std::optional<bool> printedOnMainThread(const std::string& line) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [text, onMain] : lines_)
            if (text == line)
                return onMain;
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, bool>> lines_;
    PrintObserver previous_;
};

// Instantiates the built plug-in asynchronously and, like the container, asks for its editor on
// the completion's thread; the embedding itself is then posted to the main queue by the caller.
orv::test::Instantiation instantiateWithEditor()
{
    auto& registry = orv::test::registrySearching(ORV_APP_BUNDLE "/PlugIns");
    return orv::test::instantiateAndWait(registry, orv::test::kOrvZelkPro, orv::test::EditorRequest::onCompletion);
}

} // namespace

TEST(PluginEditor, AHostEmbedsTheEditorOfTheBuiltBundle)
{
    ThreadedPrintLog log;
    auto delivery = instantiateWithEditor();
    ASSERT_TRUE(delivery.unit) << (delivery.error ? delivery.error->description() : "");
    EXPECT_FALSE(delivery.onMainThread);

    // The plug-in printed through the host's printer on the worker thread, and queued its wiring
    // step on the host's main queue, which nothing has run yet.
    EXPECT_EQ(log.printedOnMainThread("AU Diagnostics: AUAudioUnit::didSet()"), false);
    EXPECT_GE(MainQueue::pendingCount(), 1u);
    EXPECT_FALSE(log.printedOnMainThread("AU Diagnostics: WARNING: Plugin view is not loaded."));

    // The principal is a view controller of the host's own type, already on the main thread, with
    // no view built yet.
    ASSERT_NE(delivery.editor, nullptr);
    auto* editor = dynamic_cast<UIViewController*>(delivery.editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->thread(), QApplication::instance()->thread());

    // The host posts the embedding, as the container does; the host's event loop then runs the
    // plug-in's wiring step first (on the main thread, before the view exists), then the embedding.
    UIViewController host;
    QWidget* pluginArea = new QWidget(host.view());
    pluginArea->setGeometry(20, 20, 480, 360);
    host.view()->resize(520, 400);
    host.view()->show();
    QPointer<QWidget> editorView;
    bool viewWasLoadedBeforeEmbedding = true;
    MainQueue::async([&] {
        viewWasLoadedBeforeEmbedding = editor->isViewLoaded();
        editorView = delivery.editor->view();
        host.embedChildViewController(editor, pluginArea);
    });
    orv::test::runEventLoopFor(200);
    EXPECT_EQ(log.printedOnMainThread("AU Diagnostics: WARNING: Plugin view is not loaded."), true);
    EXPECT_FALSE(viewWasLoadedBeforeEmbedding);
    ASSERT_FALSE(editorView.isNull());
    EXPECT_EQ(editorView.data(), editor->view());
    EXPECT_EQ(editorView->thread(), QApplication::instance()->thread());
    EXPECT_EQ(editorView->parentWidget(), pluginArea);
    EXPECT_TRUE(editorView->isVisible());
    EXPECT_EQ(editorView->geometry(), pluginArea->rect());
    EXPECT_EQ(host.childViewControllers(), std::vector<UIViewController*>{editor});

    // One principal per instantiation, and it goes with its unit, taking the embedded view along.
    auto second = instantiateWithEditor();
    ASSERT_TRUE(second.unit);
    EXPECT_NE(second.editor, nullptr);
    EXPECT_NE(second.editor, delivery.editor);
    QPointer<QObject> firstEditor = editor;
    delivery.unit.reset();
    EXPECT_FALSE(firstEditor.isNull()); // released on the main queue, not on the spot
    orv::test::runEventLoopFor(100);
    EXPECT_TRUE(firstEditor.isNull());
    EXPECT_TRUE(editorView.isNull());
    EXPECT_TRUE(host.childViewControllers().empty());
    QPointer<QObject> secondEditor = dynamic_cast<UIViewController*>(second.editor);
    EXPECT_FALSE(secondEditor.isNull());
    second.unit.reset();
    orv::test::runEventLoopFor(100);
    EXPECT_TRUE(secondEditor.isNull());
}
