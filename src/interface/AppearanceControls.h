#pragma once
// The editor's appearance controls: the brightness slider that dims all four drawn views and stores
// its setting in the contrast parameter, the contrast button that shows and hides the slider, the
// freeze button that stops the plug-in view from being moved or scaled, and the long press that
// shows and hides the two buttons. updateColors() goes the other way: it applies the stored
// contrast and main colour to the control surface and puts the slider where the contrast says.
//
// A stored contrast c and the slider position v are each other's complement: c = 1 − v.

#include "platform/uikit/UIGestureRecognizerState.h"

#include <functional>

class QWidget;
class Orv_Zelk_Pro_Extension_AudioUnit;
namespace platform {
class UISlider;
}

// The views the controls reach. Each hook may be left empty (nothing is called then); the
// controller fills them in when its views exist.
struct AppearanceViews {
    std::function<void(float)> setFrameContrast;                          // frame's contrast, then redraw
    std::function<void(double)> setSurfaceContrast;                       // control surface
    std::function<void(double)> setSurfaceContrastInverted;               // control surface
    std::function<void(double r, double g, double b)> setSurfaceMainColor; // control surface
    std::function<void(double)> setMetersContrast;
    std::function<void(double)> setSpectroContrast;
    platform::UISlider* brightnessSlider = nullptr;
    QWidget* contrastButton = nullptr;
    QWidget* freezeButton = nullptr;
};

// The slider position for a stored contrast: 1 − c in double precision, narrowed. [any thread]
float sliderValueForContrast(float storedContrast);
// The contrast to store for a slider position: 1 − v in single precision. [any thread]
float contrastForSliderValue(float sliderValue);

class AppearanceControls {
public:
    static constexpr int kContrastAddress = 14;
    static constexpr int kMainColorRAddress = 15;
    static constexpr int kMainColorGAddress = 16;
    static constexpr int kMainColorBAddress = 17;

    // [main thread] for every member.
    AppearanceControls() = default;
    explicit AppearanceControls(AppearanceViews views) : views_(std::move(views)) {}
    void setViews(AppearanceViews views) { views_ = std::move(views); }
    const AppearanceViews& views() const { return views_; }

    // Applies the stored contrast and main colour to the control surface and moves the slider
    // (silently); touches nothing else. Without a unit nothing happens.
    void updateColors(Orv_Zelk_Pro_Extension_AudioUnit* audioUnit);
    // Shows or hides the slider; the button's alpha (1 shown, 0.5 hidden) and the lock follow.
    void onContrastButton(QWidget* sender, bool& touchesLocked);
    // Recolours the four views with the slider's value and stores its complement in the contrast
    // parameter (when there is a unit). Locks the touches.
    void onBrightnessSlider(const platform::UISlider& sender, Orv_Zelk_Pro_Extension_AudioUnit* audioUnit,
                            bool& touchesLocked);
    // Freezes or frees the plug-in view; the button's alpha is 1 while frozen, 0.5 while movable.
    void onFreezeButton(QWidget* sender, bool& isSizeable);
    // Began: shows or hides both buttons (hiding also hides the slider). Ended or cancelled: the
    // contrast button's alpha back to 1 and the touches free. Other states: nothing.
    void onlongPressGesture(platform::UIGestureRecognizerState state, bool& touchesLocked);

private:
    AppearanceViews views_;
};
