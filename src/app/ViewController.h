#pragma once
// The container application's window: play, stop, unit, help and information buttons over the
// plug-in area, into which the effect's editor is embedded once the extension manager has found
// and connected the effect. The area stays hidden until the unit button is pressed; the play and
// stop buttons follow the engine player's reports.
//
// Threads: the window, its actions, the player's reports and the embedding run on the main thread;
// onFoundComponent() and onEngineInitialized() run on the thread that completed the effect's
// instantiation and touch no widget there.

#include "src/app/AUExtensionManager.h"
#include "src/app/ApplicationSettings.h"
#include "src/app/HelpViewController.h"
#include "src/app/engine/AUEnginePlayerDelegate.h"

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;

// A storyboard transition: its identifier and the controller it leads to.
struct Segue {
    std::string identifier;
    QWidget* destination = nullptr;
};

class ViewController : public QWidget, public AUEnginePlayerDelegate, public AUExtensionManagerDelegate {
    Q_OBJECT
public:
    // What the platform hands the window; every member has a default for the real application.
    struct Environment {
        // The real application's environment. [main thread]
        Environment();
        platform::Bundle applicationBundle;
        ApplicationSettings settings;
        // Makes the engine player; empty: the player of the application bundle's loops.
        AUExtensionManager::PlayerFactory makePlayer;
        // The user's documents folder, none when there is none.
        std::function<std::optional<std::filesystem::path>()> documentsDirectory;
        // Opens an address in the external browser.
        std::function<void(const QUrl&)> openExternalURL;
    };

    // Builds the window and loads it (the manager is created and the search starts). [main thread]
    explicit ViewController(Environment environment = Environment(), QWidget* parent = nullptr);
    ~ViewController() override;

    // The six outlets. [main thread]
    QWidget* pluginView = nullptr;
    QPushButton* buttonUnit = nullptr;
    QPushButton* buttonInfo = nullptr;
    QPushButton* buttonHelp = nullptr;
    QPushButton* playButton = nullptr;
    QPushButton* stopButton = nullptr;

    // AUExtensionManagerDelegate: requests the effect's editor and posts its embedding to the main
    // queue. [instantiation thread]
    void onFoundComponent(std::shared_ptr<platform::AVAudioUnit> unit) override;
    // Nothing to do. [instantiation thread]
    void onEngineInitialized() override {}

    // AUEnginePlayerDelegate: the buttons follow the player's state. [main thread]
    void onPlayerStateChanged(bool playing) override;
    void onFileSelect(const std::string&) override {}
    void onLoop(platform::NSInteger) override {}

    // Runs a storyboard transition: prepares the destination, then presents it. [main thread]
    void performSegue(const std::string& identifier, QObject* sender);
    // Hands a help page its page choice. [main thread]
    void prepare(const Segue& segue, QObject* sender);

    // Embeds the editor held by the extension manager (which holds none, so this ends the process).
    // [main thread]
    void embedPlugInView();
    // Gives the plug-in area a 4:3 shape centred in the window. [main thread]
    void centerPluginView();
    // Shapes the plug-in area to 4:3 from a width and a height. [main thread]
    void resetPluginView(double w, double h);

    // A folder picker whose choice is written to standard output. [main thread]
    void openFilePicker();
    void documentPickerDidPickDocumentAt(QFileDialog* controller, const QUrl& url);
    void documentPickerDidPickDocumentsAt(QFileDialog* controller, const QList<QUrl>& urls);
    void documentPickerWasCancelled(QFileDialog* controller);
    // A message with OK and Cancel; the choice is written to standard output. [main thread]
    void alertMessage(const std::string& title, const std::string& message);

    // For tests and tools. [main thread]
    AUExtensionManager& audioUnitManager() const { return *audioUnitManager_; }
    const std::string& documentsPathForTesting() const { return documentsPath; }
    const std::string& resourcesPathForTesting() const { return resourcesPath; }
    HelpViewController* presentedHelpPage() const { return presentedHelpPage_; }
    QFileDialog* presentedFilePicker() const { return presentedFilePicker_; }
    QMessageBox* presentedAlert() const { return presentedAlert_; }
    QWidget* embeddedEditor() const { return embeddedEditor_; }
    void setAudioUnitViewControllerForTesting(QWidget* editor) { audioUnitViewController = editor; }

public slots:
    // The four actions. [main thread]
    void onButtonUnit();
    void onPlayButton();
    void onStopButton();
    void showHelp();

private:
    void buildStoryboardScene();
    void viewDidLoad();
    void getDirectories();
    // Puts `editor`'s view into the plug-in area. [main thread]
    void embedEditor(platform::AUAudioUnitFactory* editor);

    Environment environment_;
    std::shared_ptr<AUExtensionManager> audioUnitManager_;
    std::string documentsPath;
    std::string sharedPath;
    std::string resourcesPath;
    // Never assigned by the application itself.
    QPointer<QWidget> audioUnitViewController;
    QPointer<QWidget> embeddedEditor_;
    QPointer<HelpViewController> presentedHelpPage_;
    QPointer<QFileDialog> presentedFilePicker_;
    QPointer<QMessageBox> presentedAlert_;
    // How the instantiation thread refers to this window: weakly, resolved on the main thread.
    const QPointer<ViewController> weakSelf_;
};
