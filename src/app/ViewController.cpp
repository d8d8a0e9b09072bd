/*
 * Builds the container window in code, hands it to a new extension manager as that manager's
 * delegate and as the engine player's delegate, and embeds the effect's editor into the plug-in
 * area once the manager reports a found component. The constructor builds the widgets first and
 * then runs viewDidLoad(). Later work arrives through the button slots, the player's state reports
 * and onFoundComponent(). The editor request in onFoundComponent() returns to the main queue
 * before any widget is touched. Help pages, the folder picker and alerts are created on demand,
 * parented to the window, and tracked through guarded pointers.
 */
#include "src/app/ViewController.h"

#include "src/app/HelpViewController.h"
#include "src/app/PluginAreaGeometry.h"
#include "src/common/ViewExtensions.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdlib>

using platform::print;

// Members are initialised in declaration order, so the bundle exists before the settings are
// loaded from it; makePlayer stays empty.
ViewController::Environment::Environment()
    : applicationBundle(::applicationBundle())
    , settings(ApplicationSettings::load(applicationBundle))
    , documentsDirectory([]() -> std::optional<std::filesystem::path> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An empty location means the platform knows no documents folder; nullopt makes
        // getDirectories() log and stop rather than record an empty path.
        if (folder.isEmpty())
            return std::nullopt;
        return std::filesystem::path(folder.toStdString());
    })
    , openExternalURL([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

// weakSelf_ is a QPointer, so copies taken into callbacks read null once this QObject is
// destroyed.
ViewController::ViewController(Environment environment, QWidget* parent)
    : QWidget(parent)
    , environment_(std::move(environment))
    , weakSelf_(this)
{
    // The buttons and plug-in area must exist before viewDidLoad(), which hides some of them and
    // wires the manager.
    buildStoryboardScene();
    viewDidLoad();
}

ViewController::~ViewController()
{
    // The application never closes its window; tests do. Nothing may call into a window that is
    // gone, and the editor belongs to the plug-in, not to this window.
    if (audioUnitManager_) {
        audioUnitManager_->withdrawDelegate();
        // The engine's delegate was set separately in viewDidLoad(), so it is cleared separately;
        // its non-owning pointer would otherwise outlive the window.
        audioUnitManager_->auEngine().setDelegate(nullptr);
    }
    if (embeddedEditor_) {
        // Without unparenting, Qt would delete the editor along with this widget's other children.
        embeddedEditor_->hide();
        embeddedEditor_->setParent(nullptr);
    }
}

void ViewController::buildStoryboardScene()
{
    setObjectName(QStringLiteral("ViewController"));
    setWindowTitle(QStringLiteral("Orv Zelk Pro"));
    resize(1024, 820);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    // Each button is parented to the window, which owns and deletes it; the layout only positions
    // it, and the object name lets a findChild lookup reach it.
    const auto makeButton = [this, bar](const char* name, const QString& title) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(QLatin1String(name));
        bar->addWidget(button);
        return button;
    };
    playButton = makeButton("playButton", QStringLiteral("Play"));
    stopButton = makeButton("stopButton", QStringLiteral("Stop"));
    buttonUnit = makeButton("buttonUnit", QStringLiteral("Unit"));
    // The stretch pushes Help and Info to the right end of the bar.
    bar->addStretch(1);
    buttonHelp = makeButton("buttonHelp", QStringLiteral("Help"));
    buttonInfo = makeButton("buttonInfo", QStringLiteral("Info"));
    layout->addLayout(bar);
    pluginView = new QWidget(this);
    pluginView->setObjectName(QStringLiteral("pluginView"));
    // A dark area, so that it shows where the editor goes even before the editor has arrived.
    pluginView->setAutoFillBackground(true);
    QPalette area = pluginView->palette();
    area.setColor(QPalette::Window, QColor(0x20, 0x22, 0x25));
    pluginView->setPalette(area);
    // Stretch factor 1 gives the plug-in area all spare vertical space.
    layout->addWidget(pluginView, 1);
    layout->addStretch(0);

    connect(buttonUnit, &QPushButton::clicked, this, &ViewController::onButtonUnit);
    connect(playButton, &QPushButton::clicked, this, &ViewController::onPlayButton);
    connect(stopButton, &QPushButton::clicked, this, &ViewController::onStopButton);
    connect(buttonHelp, &QPushButton::clicked, this, &ViewController::showHelp);
    // Info has no slot of its own; it takes the same segue path as Help, and prepare() tells the
    // two apart by identifier.
    connect(buttonInfo, &QPushButton::clicked, this, [this] { performSegue("ShowInfo", buttonInfo); });
}

void ViewController::viewDidLoad()
{
    print("Info: Main view controller loaded.");
    // A freshly loaded window shows Play only, matching a player that has not started.
    playButton->setHidden(false);
    stopButton->setHidden(true);
    // The manager and the player hold this window as their delegate for as long as it lives; the
    // window's own lifetime is Qt's, so the references do not own it.
    const std::shared_ptr<ViewController> self(this, [](ViewController*) {});
    // The engine delegate is set only after create(), because the player is reached through the
    // manager it builds.
    audioUnitManager_ = AUExtensionManager::create(self, environment_.makePlayer);
    audioUnitManager_->auEngine().setDelegate(self);
    // The area stays hidden until the unit button toggles it, even once an editor is embedded.
    pluginView->setHidden(true);
    getDirectories();
}

void ViewController::getDirectories()
{
    // An unset function and one that returns nullopt are handled the same way.
    const auto documents = environment_.documentsDirectory ? environment_.documentsDirectory() : std::nullopt;
    if (!documents) {
        print("ViewController: Documents directory is nil.");
        return;
    }
    // documentsPath is stored before the resources check, so a missing resources folder still
    // leaves it recorded.
    documentsPath = documents->string();
    print("ViewController: The app's documents path is: " + documentsPath);
    // The error_code overload keeps is_directory from throwing; a missing or unreadable path
    // counts as no directory.
    std::error_code ec;
    const auto resources = environment_.applicationBundle.resourcePath();
    if (!std::filesystem::is_directory(resources, ec)) {
        print("ViewController: Resources folder is nil.");
        return;
    }
    resourcesPath = resources.string();
    print("ViewController: The app's resources path is: " + resourcesPath);
}

void ViewController::onFoundComponent(std::shared_ptr<platform::AVAudioUnit> unit)
{
    print("ViewController: Loading the audio unit's interface...");
    if (!unit || !unit->auAudioUnit()) {
        print("ERROR: The audio unit is not initialized to load the user interface.");
        return;
    }
    // The request's callback may run on another thread, so it captures only the QPointer copy and
    // defers all widget work to the main queue.
    unit->auAudioUnit()->requestViewController([weakSelf = weakSelf_](platform::AUAudioUnitFactory* editor) {
        // Widgets are touched on the main thread only.
        platform::MainQueue::async([weakSelf, editor] {
            if (!weakSelf) {
                print("ERROR: Self is nil !?");
                return;
            }
            weakSelf->embedEditor(editor);
        });
    });
}

void ViewController::embedEditor(platform::AUAudioUnitFactory* editor)
{
    QWidget* view = editor ? editor->view() : nullptr;
    if (view == nullptr) {
        print("ERROR: Something is wrong with the view controller and view of the audio unit.");
        return;
    }
    // The early return runs when a repeated callback delivers the same editor.
    if (embeddedEditor_ == view)
        return; // already in place; a second pin would only duplicate the first
    // The geometry is set to fill the area before pinToSuperviewEdges() is applied, so the editor
    // appears at full size straight away.
    view->setParent(pluginView);
    view->setGeometry(pluginView->rect());
    pinToSuperviewEdges(view);
    view->show();
    view->update();
    // The editor is recorded so a repeated callback returns early and the destructor can detach
    // it.
    embeddedEditor_ = view;
    print("ViewController: The audio unit's interface was embedded.");
}

void ViewController::onPlayerStateChanged(bool playing)
{
    // Exactly one of Play and Stop is visible at any moment.
    if (playing) {
        playButton->setHidden(true);
        stopButton->setHidden(false);
    } else {
        playButton->setHidden(false);
        stopButton->setHidden(true);
    }
}

void ViewController::onButtonUnit() { pluginView->setHidden(!pluginView->isHidden()); }

// Play and Stop both toggle; this works only because just one of them is visible for the player's
// current state.
void ViewController::onPlayButton() { audioUnitManager_->togglePlayback(); }

void ViewController::onStopButton() { audioUnitManager_->togglePlayback(); }

void ViewController::showHelp()
{
    const QUrl info = environment_.settings.infoPageURL;
    // The external page opens only for a valid, non-empty address and a set opener; the help page
    // is shown either way.
    if (info.isValid() && !info.isEmpty() && environment_.openExternalURL)
        environment_.openExternalURL(info);
    performSegue("ShowHelp", this);
}

void ViewController::performSegue(const std::string& identifier, QObject* sender)
{
    // Each segue creates a new page parented to the window; presentedHelpPage_ tracks only the
    // latest one.
    auto* page = new HelpViewController(environment_.settings, environment_.applicationBundle, this);
    // prepare() runs before show(), so the page has its choice before it is first drawn.
    prepare(Segue{identifier, page}, sender);
    presentedHelpPage_ = page;
    page->show();
}

void ViewController::prepare(const Segue& segue, QObject*)
{
    if (segue.identifier.empty())
        return;
    print(segue.identifier);
    // Identifiers other than these two are logged and otherwise ignored.
    if (segue.identifier != "ShowInfo" && segue.identifier != "ShowHelp")
        return;
    auto* page = qobject_cast<HelpViewController*>(segue.destination);
    // qFatal ends the process, so prepareInfo() is never reached with a null page.
    if (page == nullptr)
        qFatal("The segue %s does not lead to a help page.", segue.identifier.c_str());
    page->prepareInfo(segue.identifier);
}

void ViewController::embedPlugInView()
{
    platform::AUAudioUnitFactory* editor = audioUnitManager_->viewController();
    if (editor == nullptr)
        qFatal("ERROR: Could not load audio unit's view controller.");
    QWidget* view = editor->view();
    if (view == nullptr)
        return;
    view->setParent(pluginView);
    view->setGeometry(pluginView->rect());
    pinToSuperviewEdges(view);
    view->show();
}

// The window's current width and height become the bounds for the 4:3 area.
void ViewController::centerPluginView() { resetPluginView(width(), height()); }

void ViewController::resetPluginView(double w, double h)
{
    // Without an editor widget nothing is resized, and the area keeps its layout geometry.
    if (!audioUnitViewController) {
        print("WARNING: Cannot reset the pluginview (yet).");
        return;
    }
    const PluginAreaFrames frames = pluginAreaFrames(w, h, QSizeF(size()));
    const auto area = integerGeometry(frames.pluginArea);
    const auto editor = integerGeometry(frames.editor);
    if (!area || !editor)
        return; // sizes that are not numbers leave the frames as they are
    pluginView->setGeometry(*area);
    audioUnitViewController->setGeometry(*editor);
    pluginView->update();
}

void ViewController::openFilePicker()
{
    auto* picker = new QFileDialog(this);
    // WA_DeleteOnClose deletes the dialog once it closes, and presentedFilePicker_ then reads
    // null.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    connect(picker, &QFileDialog::urlsSelected, this,
            [this, picker](const QList<QUrl>& urls) { documentPickerDidPickDocumentsAt(picker, urls); });
    connect(picker, &QFileDialog::rejected, this, [this, picker] { documentPickerWasCancelled(picker); });
    presentedFilePicker_ = picker;
    picker->open();
}

void ViewController::documentPickerDidPickDocumentAt(QFileDialog*, const QUrl& url)
{
    print("documentPicker (didPickDocumentAt): " + url.path().toStdString());
}

void ViewController::documentPickerDidPickDocumentsAt(QFileDialog*, const QList<QUrl>& urls)
{
    // For example, two URLs a and b print as "[a, b]".
    std::string list = "[";
    for (qsizetype i = 0; i < urls.size(); ++i)
        list += (i ? ", " : "") + urls[i].toString().toStdString();
    print("documentPicker: " + list + "]");
    // The second line is printed only when at least one URL was chosen, since front() needs a
    // non-empty list.
    if (!urls.isEmpty())
        print("documentPicker (didPickDocumentsAt): " + urls.front().path().toStdString());
}

void ViewController::documentPickerWasCancelled(QFileDialog*) { print("The document picker was canceled."); }

void ViewController::alertMessage(const std::string& title, const std::string& message)
{
    print(title + ": " + message);
    // NoButton leaves the box empty, so only the OK and Cancel buttons added below appear.
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(message),
                                  QMessageBox::NoButton, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(ok, &QPushButton::clicked, this, [] { print("Alert was confirmed."); });
    connect(cancel, &QPushButton::clicked, this, [] { print("Alert was canceled."); });
    presentedAlert_ = alert;
    alert->open();
}
