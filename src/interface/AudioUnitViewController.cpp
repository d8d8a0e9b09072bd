#include "src/interface/AudioUnitViewController.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/EditorDialogs.h"
#include "src/interface/EditorPaths.h"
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

// The platform's hidden flag: set only by an explicit hide, unlike Qt's, which also marks every
// child of a window that was never shown.
bool isHiddenByItself(const QWidget* view)
{
    return view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Rectangles that overlap or touch (closed intervals), as the platform's intersection test counts
// them; a rectangle with a negative extent is normalised first.
bool rectsIntersect(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    return p.left() <= q.right() && q.left() <= p.right() && p.top() <= q.bottom() && q.top() <= p.bottom();
}

// `design` (panel units) mapped proportionally into a plug-in view of `size`.
QRect designToView(const QRectF& design, QSizeF size)
{
    const double sx = size.width() / AudioUnitViewController::kDesignWidth;
    const double sy = size.height() / AudioUnitViewController::kDesignHeight;
    const QRectF mapped(design.x() * sx, design.y() * sy, design.width() * sx, design.height() * sy);
    return widgetGeometry(mapped).value_or(QRect());
}

// The five meter setters by band, so the tick reads as a loop.
using CompressionSetter = void (OrvBixMetersView::*)(double, double);
constexpr CompressionSetter kCompressionSetters[5] = {
    &OrvBixMetersView::setComprssionValues1, &OrvBixMetersView::setComprssionValues2,
    &OrvBixMetersView::setComprssionValues3, &OrvBixMetersView::setComprssionValues4,
    &OrvBixMetersView::setComprssionValues5};
constexpr CompressionSetter kPeakSetters[5] = {&OrvBixMetersView::setPeakValues1, &OrvBixMetersView::setPeakValues2,
                                               &OrvBixMetersView::setPeakValues3, &OrvBixMetersView::setPeakValues4,
                                               &OrvBixMetersView::setPeakValues5};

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

void AudioUnitViewController::setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit)
{
    audioUnit_.store(std::move(unit));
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
    platform::setAlpha(freezeButton_, 0.5); // movable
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
    overlay_ = std::make_unique<InformationOverlay>(infoView_, infoMessage_);
    dialogs_ = std::make_unique<EditorDialogs>(root);
    connectAppearance();
}

void AudioUnitViewController::connectAppearance()
{
    AppearanceViews views;
    views.setFrameContrast = [this](float contrast) {
        pluginFrame_->contrast = contrast;
        pluginFrame_->update();
    };
    views.setSurfaceContrast = [this](double contrast) { mainView_->setContrast(contrast); };
    views.setSurfaceContrastInverted = [this](double contrast) { mainView_->setContrastInverted(contrast); };
    views.setSurfaceMainColor = [this](double r, double g, double b) { mainView_->setMainColor(r, g, b); };
    views.setMetersContrast = [this](double contrast) { meters_->setContrast(contrast); };
    views.setSpectroContrast = [this](double contrast) { spectro_->setContrast(contrast); };
    views.brightnessSlider = brightnessSlider_;
    views.contrastButton = contrastButton_;
    views.freezeButton = freezeButton_;
    appearance_.setViews(std::move(views));
}

void AudioUnitViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    mainView_->setDelegate(this);
    linkViews();
    spectro_->setSoloBand([this] { return mainView_->getSolo(); });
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
    updateColors();
}

void AudioUnitViewController::layoutPluginView()
{
    const QSizeF size = pluginView_->size();
    const QRect whole = designToView({0, 0, kDesignWidth, kDesignHeight}, size);
    pluginFrame_->setGeometry(whole);
    mainView_->setGeometry(whole);
    meters_->setGeometry(whole);
    spectro_->setGeometry(designToView(kSpectroDesignRect, size));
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
            if (const auto self = weak.lock())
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
    if (audioUnit() == nullptr)
        return;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        mainView_->setParameter(std::int64_t(parameters_[i]->address()), parameters_[i]->value());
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
    const auto unit = audioUnit();
    if (unit == nullptr)
        return;
    if (address == kFreqsOffOn) {
        spectro_->setHidden(!(value == 1.0f));
        return;
    }
    for (std::int64_t b = 1; b <= 5; ++b) {
        if (address == 1000 * b + 3) {
            meters_->setThreshold(b, double(value));
        } else if (address == 1000 * b + 5) {
            mainView_->setGain(b, double(value));
        } else if (address == kBandSelectedOption + b) {
            for (std::int64_t k = 1; k <= 7; ++k) {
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

// --- Meter and spectrum refresh ------------------------------------------------------------------------

void AudioUnitViewController::onTimer()
{
    const auto held = audioUnit();
    if (held == nullptr) {
        platform::print("WARNING: The Audio unit is not initialized.");
        return;
    }
    Orv_Zelk_Pro_Extension_AudioUnit& unit = *held;
    if (unit.shouldBypassEffect())
        return;
    if (!isViewVisible(mainView_))
        return;
    ++modulo_;
    if (unit.getParameter(kMetersOffOn) == 1.0f) {
        for (int b = 1; b <= 5; ++b) {
            if (unit.getParameter(kCompander1Active - 1 + b) != 1.0f)
                continue;
            const double value1 = unit.getDynamicsValue1(b);
            const double value2 = unit.getDynamicsValue2(b);
            (meters_->*kCompressionSetters[b - 1])(value1, value2);
            const double value3 = unit.getOutputValue1(b);
            const double value4 = unit.getOutputValue2(b);
            (meters_->*kPeakSetters[b - 1])(value3, value4);
        }
    }
    if (unit.getParameter(kFreqsOffOn) == 1.0f && modulo_ % 2 == 0)
        spectro_->setNeedsDisplay();
}

bool AudioUnitViewController::isViewVisible(const QWidget* view)
{
    if (view == nullptr)
        return false;
    const QWidget* window = view->window();
    if (window == nullptr || !window->isVisible())
        return false;
    for (const QWidget* current = view;;) {
        const QWidget* parent = current->parentWidget();
        if (parent == nullptr || current->isWindow())
            return true;
        if (!rectsIntersect(QRectF(parent->rect()), QRectF(current->geometry())))
            return false;
        if (isHiddenByItself(current))
            return false;
        current = parent;
    }
}

// --- Appearance, layout and gestures -------------------------------------------------------------------

void AudioUnitViewController::updateColors() { appearance_.updateColors(audioUnit().get()); }

void AudioUnitViewController::onContrastButton(QWidget* sender)
{
    appearance_.onContrastButton(sender, placement_.touchesLocked);
}

void AudioUnitViewController::onBrightnessSlider(platform::UISlider& sender)
{
    appearance_.onBrightnessSlider(sender, audioUnit().get(), placement_.touchesLocked);
}

void AudioUnitViewController::onFreezeButton(QWidget* sender) { appearance_.onFreezeButton(sender, placement_.isSizeable); }

void AudioUnitViewController::onlongPressGesture(platform::UIGestureRecognizer& sender)
{
    appearance_.onlongPressGesture(sender.state(), placement_.touchesLocked);
}

void AudioUnitViewController::onPanGesture(platform::UIPanGestureRecognizer& sender)
{
    placement_.onPanGesture(sender.state(), sender.translation(view()));
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::onPinchGesture(platform::UIPinchGestureRecognizer& sender)
{
    placement_.onPinchGesture(sender.state(), sender.scale());
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::onDoubleTapGesture(platform::UITapGestureRecognizer&)
{
    placement_.onDoubleTapGesture(view()->size());
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::onTapGesture(platform::UITapGestureRecognizer&)
{
    placement_.onTapGesture();
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::resetpluginView(double w, double h, double inset)
{
    placement_.resetpluginView({w, h}, inset);
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::centerpluginView()
{
    placement_.centerpluginView(view()->size());
    placement_.applyTo(currentView_);
}

void AudioUnitViewController::viewDidLayoutSubviews()
{
    if (!isViewLoaded() || currentView_ == nullptr)
        return;
    placement_.viewDidLayoutSubviews(view()->size());
    placement_.applyTo(currentView_);
}

// --- Paths, overlay, dialogs ---------------------------------------------------------------------------

void AudioUnitViewController::setPaths() { EditorPaths::setPaths(audioUnit() != nullptr); }

void AudioUnitViewController::showInfo(const std::string& string)
{
    if (overlay_)
        overlay_->showInfo(string);
}

void AudioUnitViewController::hideInfo()
{
    if (overlay_)
        overlay_->hideInfo();
}

void AudioUnitViewController::prepare(const std::optional<std::string>& segueIdentifier)
{
    EditorDialogs::prepare(segueIdentifier);
}

EditorDialogs& AudioUnitViewController::dialogs()
{
    view();
    return *dialogs_;
}
