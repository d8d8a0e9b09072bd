#pragma once
// The plug-in's principal object: the audio-unit factory hosts ask for the unit, and the controller
// of the editor built around it. It owns the unit, the editor's views and the meter timer, binds
// the unit's parameter tree to the control surface (every change, whoever makes it, reaches the
// panel on the main thread; every panel edit reaches the unit), answers the surface's view options
// and crossover captions, and feeds the meters and the spectrum 25 times a second.
//
// The editor is built in code on the first view(): a root view holding the plug-in view (frame,
// control surface, meters, spectrum), the contrast and freeze buttons, the brightness slider, the
// information overlay and five gesture recognisers observing the root. The controller's small
// helpers do the detailed work: PluginViewPlacement (where the plug-in view sits), AppearanceControls
// (contrast, colours, freeze, long press), ParameterDiagnostics (the tree dump), EditorPaths,
// EditorDialogs and InformationOverlay.
//
// Threads: created and asked for its unit on any thread (a registry's worker); everything else on
// the main thread, except the parameter observer, which runs on whichever thread changed a
// parameter and only hands the change to the main queue.

#include "platform/audiounit/AUAudioUnitFactory.h"
#include "platform/audiounit/AUParameters.h"
#include "platform/uikit/UIViewController.h"
#include "src/interface/AppearanceControls.h"
#include "src/interface/EditorControllerLink.h"
#include "src/interface/PluginViewPlacement.h"

#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class EditorDialogs;
class InformationOverlay;
class OrvBixMetersView;
class OrvZelkProView;
class Orv_Zelk_Pro_Extension_AudioUnit;
class PluginFrameEx;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class SpectroView;
namespace platform {
class UIGestureRecognizer;
class UILongPressGestureRecognizer;
class UIPanGestureRecognizer;
class UIPinchGestureRecognizer;
class UISlider;
class UITapGestureRecognizer;
} // namespace platform

class AudioUnitViewController : public platform::UIViewController,
                                public platform::AUAudioUnitFactory,
                                public EditorControllerLink {
public:
    // The refresh timer's interval: 25 ticks a second.
    static constexpr int kTimerIntervalMilliseconds = 40;
    // The plug-in view's panel in design units; the drawn views are laid out in it.
    static constexpr double kDesignWidth = 512;
    static constexpr double kDesignHeight = 384;
    // Where the spectrum strip lies on the panel: over the crossover display's band boxes, its
    // width the display's frequency axis (0 at x 36, 1 at x 476), so that a bin at position p
    // stands where a crossover handle at p stands, at every size.
    static constexpr QRectF kSpectroDesignRect{36, 121, 440, 64};

    // [any thread] (a registry makes the principal object on its worker thread; the base moves it
    // to the main thread, and no widget exists until view() is called there)
    AudioUnitViewController();
    // [main thread]
    ~AudioUnitViewController() override;
    AudioUnitViewController(const AudioUnitViewController&) = delete;
    AudioUnitViewController& operator=(const AudioUnitViewController&) = delete;

    // --- Factory and unit ---------------------------------------------------------------------
    // Creates the unit for `componentDescription` with an empty option set and keeps it; throws
    // the unit's error unchanged (nothing stored, nothing printed). [any thread but the render thread]
    std::shared_ptr<platform::AUAudioUnit> createAudioUnit(
        const platform::AudioComponentDescription& componentDescription) override;
    // The unit made by the factory. The factory may store it on its own thread while the editor's
    // timer already reads it on the main thread, so it is handed over under a lock of its own.
    // [any thread but the render thread]
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit() const override;
    // Stores `unit`, prints the store line and posts the wiring step to the main queue.
    // [any thread but the render thread]
    void setAudioUnit(std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit);

    // --- The editor's view ----------------------------------------------------------------------
    // The root view, built on the first call (loadView, then viewDidLoad). The controller owns it,
    // also while a host embeds it; a host that deletes it (with the widget it embedded it in)
    // leaves the controller without a view, and the next call builds and binds a new one.
    // [main thread]
    QWidget* view() override { return UIViewController::view(); }
    using UIViewController::isViewLoaded;

    // --- Parameter binding ----------------------------------------------------------------------
    // Reads the unit's tree, dumps it, keeps its parameters and adds the observer. [main thread]
    void connectParameters();
    // Hands every kept parameter's current value to the control surface, in tree order. [main thread]
    virtual void updateView();
    // Direct access to the bound tree; an address the tree lacks prints an error line (the getter
    // then answers 0). Before binding the setter does nothing and the getter answers 0. [main thread]
    void setParameter(std::int64_t address, float value);
    float getParameter(std::int64_t address);
    // The kept parameters, in tree order. [main thread]
    const std::vector<std::shared_ptr<platform::AUParameter>>& parameters() const { return parameters_; }
    platform::AUParameterObserverToken parameterObserverToken() const { return parameterObserverToken_; } // [main thread]
    // True once a binding added its observer. [main thread]
    bool isBound() const { return parameterObserverToken_ != nullptr; }

    // --- Control-surface delegate ---------------------------------------------------------------
    void onOrvZelkProViewParameter(std::int64_t address, float value) override; // [main thread]
    void onOrvZelkProViewOption(std::int64_t address, float value) override;    // [main thread]
    float onWantFrequency(std::int64_t index) override;                         // [main thread]

    // --- What the views read of the controller ---------------------------------------------------
    // The control surface's soloed band; 0 for none or without a surface. [main thread]
    std::int64_t soloedBand() const override;
    // Writes touchesLocked. [main thread]
    void setTouchesLocked(bool locked) override { placement_.touchesLocked = locked; }

    // --- Meter and spectrum refresh -------------------------------------------------------------
    // One tick of the refresh timer; tests call it directly. [main thread]
    void onTimer();
    // Whether `view` can be seen: in a shown window, and itself and every ancestor below the top
    // neither hidden by its own flag nor outside its parent's bounds (touching edges count as
    // overlapping). [main thread]
    static bool isViewVisible(const QWidget* view);
    std::int64_t modulo() const { return modulo_; } // [main thread]
    // The running refresh timer; it goes with the root view. [main thread]
    QTimer* timer() const;

    // --- Appearance, layout and gestures --------------------------------------------------------
    void updateColors();                                      // [main thread]
    void onContrastButton(QWidget* sender);                    // [main thread]
    void onBrightnessSlider(platform::UISlider& sender);       // [main thread]
    void onFreezeButton(QWidget* sender);                      // [main thread]
    void onlongPressGesture(platform::UIGestureRecognizer& sender); // [main thread]
    void onPanGesture(platform::UIPanGestureRecognizer& sender);     // [main thread]
    void onPinchGesture(platform::UIPinchGestureRecognizer& sender); // [main thread]
    void onDoubleTapGesture(platform::UITapGestureRecognizer& sender); // [main thread]
    void onTapGesture(platform::UITapGestureRecognizer& sender);       // [main thread]
    // Fits and centres the plug-in view in a w × h root, `inset` inside every edge. [main thread]
    void resetpluginView(double w, double h, double inset);
    void centerpluginView(); // [main thread]
    // A layout pass of the root view: re-fits the plug-in view unless a gesture holds it. [main thread]
    void viewDidLayoutSubviews() override;

    // --- Paths, overlay, dialogs -----------------------------------------------------------------
    void setPaths(); // [main thread]
    void showInfo(const std::string& string); // [main thread]
    void hideInfo();                          // [main thread]
    static void prepare(const std::optional<std::string>& segueIdentifier); // [main thread]
    // The picker and the dialogs, presented over the editor. [main thread]
    EditorDialogs& dialogs();
    // What the question dialog and the picker were opened for: plain stored texts, "" until set
    // (nothing in the editor sets them). Reading one builds nothing. [main thread]
    std::string& reasonForQuestion() { return reasonForQuestion_; }
    std::string& reasonForImport() { return reasonForImport_; } // [main thread]

    // --- State shared with the views --------------------------------------------------------------
    // The layout state; `touchesLocked`, `isSizeable`, `ratio` and `fitToHeight` live in it.
    PluginViewPlacement placement_;
    // True while a touch holds a control of the editor: the pan then leaves the plug-in view
    // alone. The control surface sets and clears it. [main thread]
    bool& touchesLocked = placement_.touchesLocked;
    bool& isSizeable = placement_.isSizeable; // pan and pinch act only while true [main thread]
    double& ratio = placement_.ratio;         // height over width of the plug-in view [main thread]
    bool& fitToHeight = placement_.fitToHeight; // [main thread]
    bool useObservers = true; // kept for hosts that read it; nothing in the editor does
    bool lockAutoLayout() const { return placement_.lockAutoLayout(); } // [main thread]
    const QRectF& controlFrame() const { return placement_.controlFrame(); } // [main thread]

    // --- Outlets (null until the view is loaded, and again once a host deleted it) -------------
    PluginFrameEx* pluginFrame() const;             // [main thread]
    QWidget* pluginView() const;                    // [main thread]
    SpectroView* spectro() const;                   // [main thread]
    OrvBixMetersView* meters() const;               // [main thread]
    OrvZelkProView* mainView() const;               // [main thread]
    QWidget* currentView() const;                   // [main thread]
    QWidget* infoView() const;                      // [main thread]
    QLabel* infoMessage() const;                    // [main thread]
    QPushButton* contrastButton() const;            // [main thread]
    platform::UISlider* brightnessSlider() const;   // [main thread]
    QPushButton* freezeButton() const;              // [main thread]
    platform::UIPanGestureRecognizer* panGesture() const;           // [main thread]
    platform::UIPinchGestureRecognizer* pinchGesture() const;       // [main thread]
    platform::UITapGestureRecognizer* doubleTapGesture() const;     // [main thread]
    platform::UITapGestureRecognizer* tapGesture() const;           // [main thread]
    platform::UILongPressGestureRecognizer* longPressGesture() const; // [main thread]

protected:
    // Builds the editor's widget tree and connects the outlets. [main thread]
    void loadView() override;
    // Links the views, starts the refresh timer, applies the colours, and binds a unit whose
    // wiring step found no view yet, or brings a rebuilt surface up to the bound unit. [main thread]
    void viewDidLoad() override;

private:
    // Links the editor to the unit once its views exist. [main thread]
    void wireAudioUnit();
    // The back-links of the three drawn views. [main thread]
    void linkViews();
    // Shows on the control surface the band the unit solos. The unit keeps the solo the surface
    // asked for, past the surface: one built again, or bound to another unit, shows it rather than
    // none. [main thread]
    void updateSolo();
    // Walks the groups under `tree`, keeping and printing their parameters. [main thread]
    void extractParameters(const std::string& name, const platform::AUParameterGroup* tree, int level);
    // Lays the four drawn views out over the plug-in view. [main thread]
    void layoutPluginView();
    // Connects the appearance controls to the built views. [main thread]
    void connectAppearance();
    // The root view is being destroyed (a host deleted the widget it embedded it in): the
    // appearance controls let go of its widgets. [main thread]
    void forgetViews();

    // Lives as long as the controller; posted work and the parameter observer hold it weakly, so
    // nothing reaches a controller that is gone.
    std::shared_ptr<AudioUnitViewController*> self_;

    mutable std::mutex audioUnitMutex_;
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit_; // guarded by audioUnitMutex_
    std::string startFolderForSegue_ = "Orv Zelk Pro/";
    std::string reasonForQuestion_;
    std::string reasonForImport_;
    QPointer<QTimer> timer_;
    platform::AUParameterObserverToken parameterObserverToken_ = nullptr;
    std::shared_ptr<platform::AUParameterTree> parameterTree_;
    std::vector<std::shared_ptr<platform::AUParameter>> parameters_;
    // Set when a wiring step ran before the view existed: viewDidLoad binds then.
    bool wiringPending_ = false;

    // A host may delete the root view it embedded while the controller lives on, and every widget
    // goes with it: the outlets are guarded pointers, null from then on, until a later view()
    // builds the editor again.
    QPointer<PluginFrameEx> pluginFrame_;
    QPointer<QWidget> pluginView_;
    QPointer<SpectroView> spectro_;
    QPointer<OrvBixMetersView> meters_;
    QPointer<OrvZelkProView> mainView_;
    QPointer<QWidget> currentView_;
    QPointer<QWidget> infoView_;
    QPointer<QLabel> infoMessage_;
    QPointer<QPushButton> contrastButton_;
    QPointer<platform::UISlider> brightnessSlider_;
    QPointer<QPushButton> freezeButton_;
    QPointer<platform::UIPanGestureRecognizer> panGesture_;
    QPointer<platform::UIPinchGestureRecognizer> pinchGesture_;
    QPointer<platform::UITapGestureRecognizer> doubleTapGesture_;
    QPointer<platform::UITapGestureRecognizer> tapGesture_;
    QPointer<platform::UILongPressGestureRecognizer> longPressGesture_;

    std::int64_t modulo_ = 0;

    AppearanceControls appearance_;
    std::unique_ptr<InformationOverlay> overlay_;
    std::unique_ptr<EditorDialogs> dialogs_;
};
