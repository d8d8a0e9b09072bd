// The main window with the built plug-in through the null output: its initial state, the unit
// button, play and stop with the player's lines (the buttons change only once the main queue has
// run), a file that plays no frame leaving Play shown, the editor request answered and embedded
// once, the segues and the help page, the directories, the auxiliary operations, and a screenshot
// for people to look at.

#include "src/app/ViewController.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/SpoiledAudioFiles.h"

#include "platform/audiounit/AUAudioUnitFactory.h"
#include "platform/avfaudio/NullOutput.h"
#include "platform/foundation/Print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineView>

#include <thread>

namespace {

using Lines = std::vector<std::string>;
using namespace orv::test;

const std::string kEditorEmbedded = "ViewController: The audio unit's interface was embedded.";
const std::string kNoEditor = "ERROR: Something is wrong with the view controller and view of the audio unit.";

// The environment of the real application, with the built bundle, a null-output player, a
// documents folder of the test's own and the external browser recorded instead of opened.
ViewController::Environment testEnvironment(const std::filesystem::path& documents, std::vector<QUrl>* opened)
{
    ViewController::Environment environment;
    environment.applicationBundle = platform::Bundle(kAppBundle);
    environment.settings = ApplicationSettings::load(environment.applicationBundle);
    environment.makePlayer = makeNullOutputPlayer;
    environment.documentsDirectory = [documents] { return std::optional(documents); };
    environment.openExternalURL = [opened](const QUrl& url) { opened->push_back(url); };
    return environment;
}

bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { useAudioUnitFolders({kAppBundle / "PlugIns"}); }
    void TearDown() override
    {
        window.reset();
        drainMainQueue();
    }

    // A window over the built plug-in with the plug-in's editor embedded in its area; a plug-in
    // that delivers no editor fails here. Call through ASSERT_NO_FATAL_FAILURE.
    void openWindow() { openWindow(testEnvironment(documents.path(), &opened)); }
    void openWindow(ViewController::Environment environment)
    {
        window = std::make_unique<ViewController>(std::move(environment));
        window->resize(1024, 820);
        window->show();
        ASSERT_TRUE(waitForLine(capture, "ViewController: Loading the audio unit's interface..."));
        // The end of the manager's chain on the instantiation thread.
        ASSERT_TRUE(waitForLine(capture, "WARNING: Audio unit is nil (yet?)."));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!contains(capture.lines(), kEditorEmbedded) && !contains(capture.lines(), kNoEditor)
               && std::chrono::steady_clock::now() < deadline)
            waitForLine(capture, "", false, std::chrono::milliseconds(10));
        ASSERT_FALSE(contains(capture.lines(), kNoEditor)) << "the plug-in delivered no editor";
        ASSERT_TRUE(contains(capture.lines(), kEditorEmbedded)) << "the editor request was never answered";
        ASSERT_NE(window->embeddedEditor(), nullptr);
        ASSERT_EQ(window->embeddedEditor()->parentWidget(), window->pluginView);
    }

    PrintCapture capture;
    TemporaryFolder documents;
    std::vector<QUrl> opened;
    std::unique_ptr<ViewController> window;
};

} // namespace

TEST_F(ViewControllerTest, StartsStoppedWithTheAreaHiddenAndTheEditorHandledOnce)
{
    window = std::make_unique<ViewController>(testEnvironment(documents.path(), &opened));
    // Right after loading, before any editor has arrived.
    EXPECT_FALSE(window->playButton->isHidden());
    EXPECT_TRUE(window->stopButton->isHidden());
    EXPECT_TRUE(window->pluginView->isHidden());
    const std::string resources = (kAppBundle / "Resources").string();
    // The main thread's lines; the search may already be printing on its own thread.
    Lines mainLines = capture.lines();
    std::erase_if(mainLines, [](const std::string& line) {
        return line.rfind("Info:", 0) != 0 && line.rfind("NOTE:", 0) != 0 && line.rfind("ViewController:", 0) != 0;
    });
    EXPECT_EQ(mainLines,
              (Lines{"Info: Main view controller loaded.",
                     "NOTE: WE ARE IN AUDIO UNIT RELEASE MODE. ENSURE THE STORYBOARD CONNECTIONS ARE VALID!",
                     "ViewController: The app's documents path is: " + documents.path().string(),
                     "ViewController: The app's resources path is: " + resources}));
    EXPECT_EQ(capture.lines().front(), "Info: Main view controller loaded.");
    EXPECT_EQ(window->documentsPathForTesting(), documents.path().string());
    EXPECT_EQ(window->resourcesPathForTesting(), resources);
    window.reset();
    capture.clear();

    ASSERT_NO_FATAL_FAILURE(openWindow());
    const Lines lines = capture.lines();
    EXPECT_TRUE(contains(lines, "AUExtensionManager: Performed audio unit connection."));
    // The one request answered once, with the plug-in's editor: its panel is in the area.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kEditorEmbedded), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNoEditor), 0);
    EXPECT_NE(window->embeddedEditor()->findChild<QWidget*>(QStringLiteral("mainView")), nullptr);
    // The area stays hidden until the unit button is pressed, then flips on every press.
    EXPECT_TRUE(window->pluginView->isHidden());
    window->buttonUnit->click();
    EXPECT_FALSE(window->pluginView->isHidden());
    window->buttonUnit->click();
    EXPECT_TRUE(window->pluginView->isHidden());
}

TEST_F(ViewControllerTest, PlayAndStopToggleThroughTheEffectAndTheButtonsFollowOnlyTheMainQueue)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    capture.clear();
    window->playButton->click();
    // The player has started, but its report waits on the main queue.
    EXPECT_TRUE(window->audioUnitManager().auEngine().isPlaying());
    EXPECT_FALSE(window->playButton->isHidden());
    EXPECT_TRUE(window->stopButton->isHidden());
    ASSERT_TRUE(waitForLine(capture, "AUEnginePlayer: Audio engine starting."));
    EXPECT_TRUE(window->playButton->isHidden());
    EXPECT_FALSE(window->stopButton->isHidden());
    // The player's own lines; the effect logs lines of its own in between.
    const std::string resources = (kAppBundle / "Resources").string();
    Lines started = capture.lines();
    std::erase_if(started, [&](const std::string& line) {
        return line.rfind("AUEnginePlayer", 0) != 0 && line != "2" && line.rfind(resources, 0) != 0;
    });
    ASSERT_EQ(started.size(), 9u);
    EXPECT_EQ(started[0].rfind("AUEnginePlayer: Audio file at '" + resources, 0), 0u);
    EXPECT_EQ(started[6].rfind(resources, 0), 0u); // the file's path
    EXPECT_EQ(Lines(started.begin() + 1, started.end()),
              (Lines{"AUEnginePlayer: Player was (temporarily) disconnecting from the main mixer.",
                     "AUEnginePlayer: Audio unit was (temporarily) disconnecting from the player.", "2",
                     "AUEnginePlayer: Audio unit re-connecting to the player.",
                     "AUEnginePlayer: Audio unit re-connectingto the main mixer.", started[6],
                     "AUEnginePlayer: Audio session was set active.", "AUEnginePlayer: Audio engine starting."}));

    // The stop button toggles too; the buttons switch back once the report has run.
    capture.clear();
    window->stopButton->click();
    EXPECT_FALSE(window->audioUnitManager().auEngine().isPlaying());
    EXPECT_TRUE(window->playButton->isHidden());
    ASSERT_TRUE(waitForLine(capture, "AUEnginePlayer: Audio engine stopping."));
    EXPECT_FALSE(window->playButton->isHidden());
    EXPECT_TRUE(window->stopButton->isHidden());

    // Pressing stop while stopped starts playback: neither button forces a direction.
    capture.clear();
    window->stopButton->click();
    ASSERT_TRUE(waitForLine(capture, "AUEnginePlayer: Audio engine starting."));
    EXPECT_TRUE(window->playButton->isHidden());
}

// A demonstration file that plays no frame: the window ends up showing Play, the player idle, with
// one line that names the file and says why, and no stream of loop passes in the meantime.
TEST_F(ViewControllerTest, AFileThatPlaysNoFrameLeavesTheWindowShowingPlay)
{
    TemporaryFolder loops;
    writeSpoiledLoops(kAppBundle / "Resources" / "4.m4a", loops.path() / "Resources");
    const auto path = [&](int number) {
        return (loops.path() / "Resources" / (std::to_string(number) + ".m4a")).string();
    };
    struct Case {
        const char* what;
        int number;
        std::string failurePrefix; // the line that names the file and the reason, up to the reason
        std::string lastLine; // the player's last line once it has given up
    };
    const Case cases[] = {
        {"undecodable from its start", kUndecodableLoop,
         "AUEnginePlayer::ERROR: Could not play the audio file '" + path(kUndecodableLoop) + "'. error: ",
         "AUEnginePlayer: Audio engine stopping."},
        {"unopenable", kUnopenableLoop,
         "AUEnginePlayer::ERROR: Could not create AVAudioFile instance for URL 'Optional(file://"
             + path(kUnopenableLoop) + ")'. error: ",
         "AUEnginePlayer::ERROR: `file` parameter must not be nil."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto environment = testEnvironment(documents.path(), &opened);
        environment.makePlayer = [&loops, number = test.number] {
            auto player = std::make_unique<AUEnginePlayer>(std::make_unique<platform::NullOutput>(),
                                                           platform::Bundle(loops.path()));
            player->setFileNumberSourceForTesting([number] { return number; });
            return player;
        };
        ASSERT_NO_FATAL_FAILURE(openWindow(std::move(environment)));
        capture.clear();
        window->playButton->click();
        EXPECT_TRUE(waitForLine(capture, test.lastLine, false, std::chrono::seconds(5)));
        // The output goes on for a while: nothing more comes.
        runEventLoopFor(300);
        const Lines lines = capture.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("AUEnginePlayer: Current audio file '", 0) == 0;
                                }),
                  0);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(test.failurePrefix, 0) == 0; }),
                  1);
        EXPECT_FALSE(window->audioUnitManager().auEngine().isPlaying());
        EXPECT_FALSE(window->playButton->isHidden());
        EXPECT_TRUE(window->stopButton->isHidden());
        window.reset();
        drainMainQueue();
        capture.clear();
    }
}

namespace {

// An effect whose extension hands over a widget of the test's own as its editor.
class FakeEditorFactory : public platform::AUAudioUnitFactory {
public:
    std::shared_ptr<platform::AUAudioUnit> createAudioUnit(const platform::AudioComponentDescription&) override
    {
        return nullptr;
    }
    QWidget* view() override
    {
        if (!editor_ && withView) {
            editor_ = new QLabel(QStringLiteral("editor"));
            editor_->setObjectName(QStringLiteral("fakeEditor"));
        }
        return editor_;
    }
    bool withView = true;
    QPointer<QWidget> editor_;
};

class FakeEditorUnit : public platform::AUAudioUnit {
public:
    explicit FakeEditorUnit(platform::AUAudioUnitFactory* factory)
        : AUAudioUnit(platform::AudioComponentDescription{})
        , factory_(factory)
    {
    }
    void requestViewController(const ViewControllerCompletion& completion) override
    {
        requestThread = std::this_thread::get_id();
        completion(factory_);
    }
    platform::AUAudioUnitFactory* factory_;
    std::thread::id requestThread;
};

// Calls onFoundComponent the way the manager does: on a thread other than the main thread.
void reportFromInstantiationThread(ViewController& window, std::shared_ptr<platform::AVAudioUnit> unit)
{
    std::thread([&window, unit] { window.onFoundComponent(unit); }).join();
}

} // namespace

TEST_F(ViewControllerTest, AnEditorWidgetIsEmbeddedOnceOnTheMainThreadAndPinnedToTheArea)
{
    useAudioUnitFolders({documents.path()}); // no plug-in: only the fake effect reports
    window = std::make_unique<ViewController>(testEnvironment(documents.path(), &opened));
    window->resize(800, 700);
    window->show();
    ASSERT_TRUE(waitForLine(capture, "ERROR: There were no audio units found."));
    capture.clear();

    FakeEditorFactory factory;
    auto unit = std::make_shared<FakeEditorUnit>(&factory);
    auto node = std::make_shared<platform::AVAudioUnit>(unit);
    reportFromInstantiationThread(*window, node);
    EXPECT_NE(unit->requestThread, std::this_thread::get_id());
    // Nothing is embedded until the main queue runs.
    EXPECT_EQ(factory.editor_, nullptr);
    EXPECT_EQ(capture.lines(), Lines{"ViewController: Loading the audio unit's interface..."});
    drainMainQueue();
    ASSERT_NE(factory.editor_, nullptr);
    EXPECT_EQ(factory.editor_->parentWidget(), window->pluginView);
    EXPECT_EQ(window->embeddedEditor(), factory.editor_);

    // A second report does not embed it again.
    reportFromInstantiationThread(*window, node);
    drainMainQueue();
    EXPECT_EQ(window->pluginView->findChildren<QWidget*>(QStringLiteral("fakeEditor")).size(), 1);
    const Lines lines = capture.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kEditorEmbedded), 1);

    // Shown, the editor covers the area and follows its size.
    window->buttonUnit->click();
    drainMainQueue();
    EXPECT_EQ(factory.editor_->geometry(), window->pluginView->rect());
    EXPECT_TRUE(factory.editor_->isVisible());
    window->resize(900, 760);
    drainMainQueue();
    EXPECT_EQ(factory.editor_->geometry(), window->pluginView->rect());

    // The editor belongs to the extension: closing the window hands it back.
    window.reset();
    ASSERT_NE(factory.editor_, nullptr);
    EXPECT_EQ(factory.editor_->parentWidget(), nullptr);
    delete factory.editor_.data();
}

TEST_F(ViewControllerTest, EditorRequestsThatCannotBeEmbedded)
{
    useAudioUnitFolders({documents.path()});
    window = std::make_unique<ViewController>(testEnvironment(documents.path(), &opened));
    ASSERT_TRUE(waitForLine(capture, "ERROR: There were no audio units found."));

    // No unit at all.
    capture.clear();
    reportFromInstantiationThread(*window, nullptr);
    EXPECT_EQ(capture.lines(),
              (Lines{"ViewController: Loading the audio unit's interface...",
                     "ERROR: The audio unit is not initialized to load the user interface."}));
    // An extension without an editor widget, then one without a principal object.
    for (bool withFactory : {true, false}) {
        capture.clear();
        FakeEditorFactory factory;
        factory.withView = false;
        reportFromInstantiationThread(*window,
                                      std::make_shared<platform::AVAudioUnit>(
                                          std::make_shared<FakeEditorUnit>(withFactory ? &factory : nullptr)));
        drainMainQueue();
        EXPECT_EQ(capture.lines(),
                  (Lines{"ViewController: Loading the audio unit's interface...", kNoEditor}));
    }
    // The area still shows and hides, empty.
    window->buttonUnit->click();
    EXPECT_FALSE(window->pluginView->isHidden());
    EXPECT_TRUE(window->pluginView->findChildren<QWidget*>().isEmpty());

    // A window gone before the embedding runs.
    capture.clear();
    FakeEditorFactory factory;
    reportFromInstantiationThread(*window,
                                  std::make_shared<platform::AVAudioUnit>(std::make_shared<FakeEditorUnit>(&factory)));
    window.reset();
    drainMainQueue();
    EXPECT_EQ(capture.lines(),
              (Lines{"ViewController: Loading the audio unit's interface...", "ERROR: Self is nil !?"}));
    EXPECT_EQ(factory.editor_, nullptr);
}

TEST_F(ViewControllerTest, WithoutADocumentsFolderNeitherPathIsSet)
{
    useAudioUnitFolders({documents.path()});
    auto environment = testEnvironment(documents.path(), &opened);
    environment.documentsDirectory = [] { return std::optional<std::filesystem::path>(); };
    window = std::make_unique<ViewController>(std::move(environment));
    ASSERT_TRUE(waitForLine(capture, "ERROR: There were no audio units found."));
    Lines lines = capture.lines();
    std::erase(lines, "ERROR: There were no audio units found."); // from the search thread, at any time
    EXPECT_EQ(lines,
              (Lines{"Info: Main view controller loaded.",
                     "NOTE: WE ARE IN AUDIO UNIT RELEASE MODE. ENSURE THE STORYBOARD CONNECTIONS ARE VALID!",
                     "ViewController: Documents directory is nil."}));
    EXPECT_TRUE(window->documentsPathForTesting().empty());
    EXPECT_TRUE(window->resourcesPathForTesting().empty());
}

TEST_F(ViewControllerTest, SeguesPrintTheirIdentifierAndTellTheHelpPageWhichPage)
{
    useAudioUnitFolders({documents.path()});
    window = std::make_unique<ViewController>(testEnvironment(documents.path(), &opened));
    ASSERT_TRUE(waitForLine(capture, "ERROR: There were no audio units found."));
    capture.clear();
    window->prepare(Segue{"", nullptr}, nullptr);
    window->prepare(Segue{"ShowSomethingElse", nullptr}, nullptr);
    EXPECT_EQ(capture.lines(), Lines{"ShowSomethingElse"});

    // Info: the segue alone; the help page is told "ShowInfo" and shows the information address.
    capture.clear();
    window->buttonInfo->click();
    ASSERT_NE(window->presentedHelpPage(), nullptr);
    EXPECT_EQ(window->presentedHelpPage()->identifierForTesting(), "ShowInfo");
    EXPECT_TRUE(opened.empty());
    const QUrl info = ApplicationSettings::load(platform::Bundle(kAppBundle)).infoPageURL;
    // The page loads its address as it comes on screen; the policies print it.
    EXPECT_TRUE(waitForLine(capture, info.toString().toStdString()));
    window->presentedHelpPage()->buttonExit()->click();
    drainMainQueue();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->presentedHelpPage(), nullptr);
    EXPECT_EQ(capture.lines().front(), "ShowInfo");

    // Help: the information address in the external browser, then the help page on the help
    // address, which is the page shipped in the bundle.
    capture.clear();
    window->buttonHelp->click();
    EXPECT_EQ(opened, std::vector<QUrl>{info});
    ASSERT_NE(window->presentedHelpPage(), nullptr);
    EXPECT_EQ(window->presentedHelpPage()->identifierForTesting(), "ShowHelp");
    const QUrl help = QUrl::fromLocalFile(QString::fromStdString((kAppBundle / "Resources" / "help.html").string()));
    EXPECT_TRUE(waitForLine(capture, help.toString().toStdString()));
    EXPECT_EQ(capture.lines().front(), "ShowHelp");
}

TEST_F(ViewControllerTest, AuxiliaryOperations)
{
    useAudioUnitFolders({documents.path()});
    window = std::make_unique<ViewController>(testEnvironment(documents.path(), &opened));
    ASSERT_TRUE(waitForLine(capture, "ERROR: There were no audio units found."));
    capture.clear();

    // Nothing assigns the editor's view controller: the reset only warns.
    const QRect before = window->pluginView->geometry();
    window->centerPluginView();
    EXPECT_EQ(capture.lines(), Lines{"WARNING: Cannot reset the pluginview (yet)."});
    EXPECT_EQ(window->pluginView->geometry(), before);

    // With one set, the area takes the 4:3 shape; sizes that are not numbers change nothing.
    QWidget editor(window->pluginView);
    window->setAudioUnitViewControllerForTesting(&editor);
    window->resize(1000, 600);
    window->centerPluginView();
    EXPECT_EQ(window->pluginView->geometry(), QRect(0, -75, 1000, 750));
    EXPECT_EQ(editor.geometry(), QRect(0, 0, 1000, 750));
    window->resetPluginView(std::numeric_limits<double>::quiet_NaN(), 600);
    window->resetPluginView(600, std::numeric_limits<double>::infinity());
    EXPECT_EQ(window->pluginView->geometry(), QRect(0, -75, 1000, 750));
    EXPECT_EQ(editor.geometry(), QRect(0, 0, 1000, 750));
    window->setAudioUnitViewControllerForTesting(nullptr);

    // The folder picker's callbacks.
    capture.clear();
    window->openFilePicker();
    ASSERT_NE(window->presentedFilePicker(), nullptr);
    EXPECT_EQ(window->presentedFilePicker()->fileMode(), QFileDialog::Directory);
    window->documentPickerDidPickDocumentAt(nullptr, QUrl::fromLocalFile("/tmp/a folder"));
    window->documentPickerDidPickDocumentsAt(nullptr, {QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b")});
    window->documentPickerDidPickDocumentsAt(nullptr, {});
    window->presentedFilePicker()->reject();
    EXPECT_EQ(capture.lines(),
              (Lines{"documentPicker (didPickDocumentAt): /tmp/a folder",
                     "documentPicker: [file:///tmp/a, file:///tmp/b]", "documentPicker (didPickDocumentsAt): /tmp/a",
                     "documentPicker: []", "The document picker was canceled."}));

    // The alert: OK before Cancel; each prints its line.
    for (const char* choice : {"OK", "Cancel"}) {
        capture.clear();
        window->alertMessage("Title", "Message");
        QMessageBox* alert = window->presentedAlert();
        ASSERT_NE(alert, nullptr);
        const auto buttons = alert->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(alert->buttonRole(buttons[0]), QMessageBox::AcceptRole);
        for (auto* button : buttons)
            if (button->text() == QLatin1String(choice))
                button->click();
        EXPECT_EQ(
            capture.lines(),
            (Lines{"Title: Message", std::string(choice) == "OK" ? "Alert was confirmed." : "Alert was canceled."}));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ViewControllerTest, TheEmbeddedEditorFollowsTheUnitsParameters)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The editor controller puts the panel's drawn views into the editor's view.
    QWidget* surface = window->embeddedEditor()->findChild<QWidget*>(QStringLiteral("mainView"));
    ASSERT_NE(surface, nullptr) << "the plug-in's editor holds no control surface";
    window->buttonUnit->click();
    drainMainQueue();
    const auto node = window->audioUnitManager().auEngine().activeAVAudioUnitForTesting();
    ASSERT_TRUE(node && node->auAudioUnit() && node->auAudioUnit()->parameterTree());
    const auto tree = node->auAudioUnit()->parameterTree();
    const auto gain = tree->parameterWithAddress(1005);
    const auto bypass = tree->parameterWithAddress(0);
    ASSERT_TRUE(gain && bypass);
    const float gainBefore = gain->value();
    const float bypassBefore = bypass->value();
    ASSERT_NE(gainBefore, 0.0f);
    ASSERT_NE(bypassBefore, 1.0f);
    const auto shown = [&] { return surface->grab().toImage(); };
    // Changed on the unit from a thread of its own, as a host's automation would, and waited for
    // on the surface.
    const auto setFromAnotherThread = [&](float gainValue, float bypassValue) {
        capture.clear();
        std::thread([&] {
            gain->setValue(gainValue);
            bypass->setValue(bypassValue);
        }).join();
        EXPECT_TRUE(waitForLine(capture, "editor received parameter : address: 1005, value: ", true));
        EXPECT_TRUE(waitForLine(capture, "editor received parameter : address: 0, value: ", true));
        drainMainQueue();
    };
    const QImage before = shown();

    // Band 1 (selected at start): its gain knob turned down, then the bypass switch on.
    setFromAnotherThread(0.0f, 1.0f);
    EXPECT_TRUE(contains(capture.lines(), "editor received parameter : address: 1005, value: 0.0"));
    EXPECT_TRUE(contains(capture.lines(), "editor received parameter : address: 0, value: 1.0"));
    EXPECT_NE(shown(), before) << "the embedded surface did not move with the unit's parameters";

    // Put back, the surface is drawn as it was: what moved was the two controls.
    setFromAnotherThread(gainBefore, bypassBefore);
    EXPECT_EQ(shown(), before);
}

TEST_F(ViewControllerTest, ScreenshotOfTheMainWindowWithTheEditorShown)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window->buttonUnit->click();
    drainMainQueue();
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());
    const std::filesystem::path folder = std::filesystem::path(ORV_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const auto file = folder / "main_window.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    std::cout << "Screenshot: " << file.string() << std::endl;
}
