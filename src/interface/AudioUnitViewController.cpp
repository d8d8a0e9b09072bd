// AudioUnitViewController: the factory, the wiring that links the editor to its unit, the editor's
// views (built, and forgotten when a host deletes them), the parameter binding and the control
// surface's delegate. The refresh is in AudioUnitViewControllerRefresh.cpp; appearance, placement and
// gestures in AudioUnitViewControllerAppearance.cpp; paths, overlay and dialogs in
// AudioUnitViewControllerDialogs.cpp.

#include "src/interface/AudioUnitViewController.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/EditorDialogs.h"
#include "src/interface/InformationOverlay.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/ParameterDiagnostics.h"
#include "src/interface/PluginFrameEx.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIViewAlpha.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// Runs `onResize` whenever the watched widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize) : QObject(watched), onResize_(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

} // namespace

AudioUnitViewController::AudioUnitViewController() : self_(std::make_shared<AudioUnitViewController*>(this)) {}

AudioUnitViewController::~AudioUnitViewController()
{
    // Posted steps and observers that still hold the weak link find nobody from now on.
    self_.reset();
    // The views go before the state they report to (the surface writes touchesLocked as it hides).
    if (isViewLoaded())
        delete view();
}

// --- Factory and wiring --------------------------------------------------------------------------

std::shared_ptr<platform::AUAudioUnit>
AudioUnitViewController::createAudioUnit(const platform::AudioComponentDescription& componentDescription)
{
    auto unit = std::make_shared<Orv_Zelk_Pro_Extension_AudioUnit>(componentDescription,
                                                                   platform::kAudioComponentInstantiation_None);
    setAudioUnit(unit);
    return unit;
}

std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> AudioUnitViewController::audioUnit() const
{
    const std::lock_guard lock(audioUnitMutex_);
    return audioUnit_;
}

void AudioUnitViewController::setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit)
{
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> previous; // let go of outside the lock
    {
        const std::lock_guard lock(audioUnitMutex_);
        previous = std::exchange(audioUnit_, std::move(unit));
    }
    platform::print("AU Diagnostics: AUAudioUnit::didSet()");
    platform::MainQueue::async([weak = std::weak_ptr(self_)] {
        if (const auto self = weak.lock())
            (*self)->wireAudioUnit();
    });
}

void AudioUnitViewController::wireAudioUnit()
{
    if (!isViewLoaded()) {
        platform::print("AU Diagnostics: WARNING: Plugin view is not loaded.");
        // The view is built later (a host embeds the editor after instantiating the unit):
        // viewDidLoad binds then, so the editor follows the unit all the same.
        wiringPending_ = true;
        return;
    }
    wiringPending_ = false;
    platform::print("AU Diagnostics: We are about to connect the audio unit to its view controller.");
    linkViews();
    setPaths();
    connectParameters();
    updateView();
    updateSolo();
    updateColors();
}

void AudioUnitViewController::linkViews()
{
    mainView_->setViewController(this);
    meters_->setViewController(this);
    spectro_->setViewController(this);
}

// --- The view --------------------------------------------------------------------------------------

void AudioUnitViewController::loadView()
{
    auto* root = new QWidget();
    root->setObjectName("AudioUnitViewControllerView");
    root->resize(1024, 768);

    pluginView_ = new QWidget(root);
    pluginView_->setObjectName("pluginView");
    pluginView_->setHidden(true); // shown once the controller takes it as its current view
    pluginFrame_ = new PluginFrameEx(pluginView_);
    mainView_ = new OrvZelkProView(pluginView_);
    meters_ = new OrvBixMetersView(pluginView_);
    spectro_ = new SpectroView(pluginView_);
    // Named, so a host or a test can find the parts of the editor it embeds.
    pluginFrame_->setObjectName("pluginFrame");
    mainView_->setObjectName("mainView");
    meters_->setObjectName("meters");
    spectro_->setObjectName("spectro");
    // The meters and the spectrum lie over the panel and only show: the panel takes the input.
    meters_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spectro_->setAttribute(Qt::WA_TransparentForMouseEvents);
    new ResizeWatcher(pluginView_, [this] { layoutPluginView(); });

    contrastButton_ = new QPushButton(QStringLiteral("Contrast"), root);
    contrastButton_->setObjectName("contrastButton");
    contrastButton_->setGeometry(8, 8, 88, 28);
    platform::setAlpha(contrastButton_, 0.5); // the slider starts hidden
    brightnessSlider_ = new platform::UISlider(root);
    brightnessSlider_->setObjectName("brightnessSlider");
    brightnessSlider_->setGeometry(104, 8, 240, 28);
    brightnessSlider_->setHidden(true);
    freezeButton_ = new QPushButton(QStringLiteral("Freeze"), root);
    freezeButton_->setObjectName("freezeButton");
    freezeButton_->setGeometry(8, 44, 88, 28);
    // Movable, unless an editor built before this one froze the plug-in view.
    platform::setAlpha(freezeButton_, placement_.isSizeable ? 0.5 : 1.0);
    // Both buttons wait for a long press: shown from the start they would lie over the panel's
    // title.
    contrastButton_->setHidden(true);
    freezeButton_->setHidden(true);
    QObject::connect(contrastButton_, &QPushButton::clicked, [this] { onContrastButton(contrastButton_); });
    QObject::connect(freezeButton_, &QPushButton::clicked, [this] { onFreezeButton(freezeButton_); });
    brightnessSlider_->addTarget([this](platform::UISlider& sender) { onBrightnessSlider(sender); });

    infoView_ = new QWidget(root);
    infoView_->setObjectName("infoView");
    infoView_->setGeometry(312, 334, 400, 100);
    infoMessage_ = new QLabel(infoView_);
    infoMessage_->setObjectName("infoMessage");
    infoMessage_->setAlignment(Qt::AlignCenter);
    infoMessage_->setGeometry(0, 0, 400, 100);
    infoView_->setHidden(true);

    using namespace platform;
    panGesture_ = new UIPanGestureRecognizer(
        [this](UIGestureRecognizer& sender) { onPanGesture(static_cast<UIPanGestureRecognizer&>(sender)); });
    pinchGesture_ = new UIPinchGestureRecognizer(
        [this](UIGestureRecognizer& sender) { onPinchGesture(static_cast<UIPinchGestureRecognizer&>(sender)); });
    doubleTapGesture_ = new UITapGestureRecognizer(
        [this](UIGestureRecognizer& sender) { onDoubleTapGesture(static_cast<UITapGestureRecognizer&>(sender)); });
    doubleTapGesture_->numberOfTapsRequired = 2;
    tapGesture_ = new UITapGestureRecognizer(
        [this](UIGestureRecognizer& sender) { onTapGesture(static_cast<UITapGestureRecognizer&>(sender)); });
    longPressGesture_ = new UILongPressGestureRecognizer([this](UIGestureRecognizer& sender) { onlongPressGesture(sender); });
    addGestureRecognizer(root, panGesture_);
    addGestureRecognizer(root, pinchGesture_);
    addGestureRecognizer(root, doubleTapGesture_);
    addGestureRecognizer(root, tapGesture_);
    addGestureRecognizer(root, longPressGesture_);

    setView(root);
    // A host may delete the root view it embedded; the guarded outlets then read null, and a
    // later view() builds the editor again.
    QObject::connect(root, &QObject::destroyed, this, [this] { forgetViews(); });
    overlay_ = std::make_unique<InformationOverlay>(infoView_, infoMessage_);
    dialogs_ = std::make_unique<EditorDialogs>(root);
    connectAppearance();
}

void AudioUnitViewController::forgetViews()
{
    // The hooks would still reach the slider and the buttons, which go with the root view.
    appearance_.setViews({});
    // A pan or a held control of the views that went ends with them; the recognisers that would
    // have ended it are gone too.
    placement_.endGestures();
}

void AudioUnitViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    mainView_->setDelegate(this);
    linkViews();
    currentView_ = pluginView_;
    currentView_->setHidden(false);
    placement_.setFrame(QRectF(currentView_->geometry()));
    viewDidLayoutSubviews();

    timer_ = new QTimer(view());
    timer_->setInterval(kTimerIntervalMilliseconds);
    QObject::connect(timer_, &QTimer::timeout, [this] { onTimer(); });
    timer_->start();

    if (audioUnit() == nullptr) {
        platform::print("AudioUnitViewController: WARNING: The audio unit plugin is nil (yet?).");
        return;
    }
    if (wiringPending_) {
        // The wiring step came before the view: bind now, or the editor would never follow the unit.
        wireAudioUnit();
        return;
    }
    // A view rebuilt after the host deleted the bound one: the observer outlived it and reaches
    // the new surface, which only lacks the current values and the solo the unit plays.
    if (isBound()) {
        updateView();
        updateSolo();
    }
    updateColors();
}

// --- Parameter binding -------------------------------------------------------------------------------

void AudioUnitViewController::connectParameters()
{
    const auto unit = audioUnit();
    if (unit == nullptr) {
        platform::print("AU Diagnostics: WARNING: The audio unit is nil.");
        return;
    }
    platform::print("AU Diagnostics: Retriving parameters from the audio unit: ");
    parameterTree_ = unit->parameterTree();
    if (parameterTree_ == nullptr) {
        platform::print("AU Diagnostics: Retriving the parameter tree from the audio unit failed.");
        return;
    }
    platform::print("ExtensionViewController: Extracting at the parameter tree: ");
    extractParameters("parameterTree", parameterTree_.get(), 0);
    parameters_ = parameterTree_->allParameters();

    // Runs on whichever thread changed the parameter: it only hands the change to the main queue,
    // where the control surface is touched.
    parameterObserverToken_ = parameterTree_->token([weak = std::weak_ptr(self_)](platform::AUParameterAddress address,
                                                                                   platform::AUValue value) {
        if (weak.expired()) {
            platform::print("AU Diagnostics: The strong self shit is nil.");
            return;
        }
        platform::MainQueue::async([weak, address, value] {
            // The controller may be gone, or only its views (deleted by the host): skip either way.
            if (const auto self = weak.lock(); self && (*self)->mainView_)
                (*self)->mainView_->setParameter(std::int64_t(address), value);
        });
    });
    if (parameterObserverToken_ == nullptr)
        platform::print("ERROR: Could not initialize parameter observer.");
    else
        platform::print("AU Diagnostics: Connected parameters to the plugins interface.");
}

void AudioUnitViewController::extractParameters(const std::string& /*name*/, const platform::AUParameterGroup* tree,
                                                int level)
{
    if (tree == nullptr) {
        platform::print("ExtensionViewController: The parameter group has no children.");
        return;
    }
    for (const auto& child : tree->children()) {
        const auto* group = dynamic_cast<const platform::AUParameterGroup*>(child.get());
        if (group == nullptr)
            continue;
        for (const auto& parameter : group->allParameters()) {
            parameters_.push_back(parameter);
            ParameterDiagnostics::printParameter(*parameter, level + 1);
        }
        extractParameters(group->displayName(), group, level + 1);
    }
}

void AudioUnitViewController::updateView()
{
    if (audioUnit() == nullptr || mainView_ == nullptr)
        return;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        mainView_->setParameter(std::int64_t(parameters_[i]->address()), parameters_[i]->value());
}

void AudioUnitViewController::updateSolo()
{
    const auto unit = audioUnit();
    if (unit == nullptr || mainView_ == nullptr)
        return;
    mainView_->showSolo(unit->getSolo());
}

void AudioUnitViewController::setParameter(std::int64_t address, float value)
{
    if (parameterTree_ == nullptr)
        return;
    const auto parameter = address < 0 ? nullptr : parameterTree_->parameterWithAddress(platform::AUParameterAddress(address));
    if (parameter == nullptr) {
        platform::print("AudioUnitViewController: ERROR: The parameter address " + std::to_string(address) +
                        " is not available.");
        return;
    }
    parameter->setValue(value);
}

float AudioUnitViewController::getParameter(std::int64_t address)
{
    if (parameterTree_ == nullptr)
        return 0.0f;
    const auto parameter = address < 0 ? nullptr : parameterTree_->parameterWithAddress(platform::AUParameterAddress(address));
    if (parameter == nullptr) {
        platform::print("AudioUnitViewController: ERROR: The parameter address " + std::to_string(address) +
                        " is not available.");
        return 0.0f;
    }
    return parameter->value();
}

// --- Delegate ------------------------------------------------------------------------------------------

void AudioUnitViewController::onOrvZelkProViewParameter(std::int64_t address, float value)
{
    if (const auto unit = audioUnit())
        unit->setParameter(std::int32_t(address), value);
}

void AudioUnitViewController::onOrvZelkProViewOption(std::int64_t address, float value)
{
    // No state is kept between calls: the surface calls back in here while a band is reloaded.
    // A view the host deleted is skipped; the solo reaches the unit all the same.
    const auto unit = audioUnit();
    if (unit == nullptr)
        return;
    if (address == kFreqsOffOn) {
        if (spectro_)
            spectro_->setHidden(!(value == 1.0f));
        return;
    }
    for (std::int64_t b = 1; b <= 5; ++b) {
        if (address == 1000 * b + 3) {
            if (meters_)
                meters_->setThreshold(b, double(value));
        } else if (address == 1000 * b + 5) {
            if (mainView_)
                mainView_->setGain(b, double(value));
        } else if (address == kBandSelectedOption + b) {
            for (std::int64_t k = 1; k <= 7 && mainView_; ++k) {
                const std::int64_t parameter = 1000 * b + k;
                mainView_->setParameter(parameter, unit->getParameter(std::int32_t(parameter)));
            }
        } else if (address == kBandSoloOption + b) {
            unit->setSolo(b, value == 1.0f);
        } else {
            continue;
        }
        return;
    }
}

std::int64_t AudioUnitViewController::soloedBand() const { return mainView_ ? mainView_->getSolo() : 0; }

float AudioUnitViewController::onWantFrequency(std::int64_t index)
{
    const auto unit = audioUnit();
    if (unit == nullptr)
        return 24000.0f;
    if (index == 0)
        return 0.0f;
    if (index >= 1 && index <= 5)
        return unit->getFrequency(index);
    return 24000.0f;
}

// --- Outlets ---------------------------------------------------------------------------------------------

QTimer* AudioUnitViewController::timer() const { return timer_; }
PluginFrameEx* AudioUnitViewController::pluginFrame() const { return pluginFrame_; }
QWidget* AudioUnitViewController::pluginView() const { return pluginView_; }
SpectroView* AudioUnitViewController::spectro() const { return spectro_; }
OrvBixMetersView* AudioUnitViewController::meters() const { return meters_; }
OrvZelkProView* AudioUnitViewController::mainView() const { return mainView_; }
QWidget* AudioUnitViewController::currentView() const { return currentView_; }
QWidget* AudioUnitViewController::infoView() const { return infoView_; }
QLabel* AudioUnitViewController::infoMessage() const { return infoMessage_; }
QPushButton* AudioUnitViewController::contrastButton() const { return contrastButton_; }
platform::UISlider* AudioUnitViewController::brightnessSlider() const { return brightnessSlider_; }
QPushButton* AudioUnitViewController::freezeButton() const { return freezeButton_; }
platform::UIPanGestureRecognizer* AudioUnitViewController::panGesture() const { return panGesture_; }
platform::UIPinchGestureRecognizer* AudioUnitViewController::pinchGesture() const { return pinchGesture_; }
platform::UITapGestureRecognizer* AudioUnitViewController::doubleTapGesture() const { return doubleTapGesture_; }
platform::UITapGestureRecognizer* AudioUnitViewController::tapGesture() const { return tapGesture_; }
platform::UILongPressGestureRecognizer* AudioUnitViewController::longPressGesture() const { return longPressGesture_; }
