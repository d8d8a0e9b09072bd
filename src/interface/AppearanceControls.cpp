/*
 * Applies the audio unit's contrast and colour parameters to the editor's views, and carries the
 * contrast button, brightness slider, freeze button and long press back into those views, the
 * caller's flags and the contrast parameter. Every hook and widget in views_ is checked before
 * use, so with empty views the handlers mostly just write the flags passed by reference.
 * updateColors reads the unit; the handlers write back, and only the slider writes a parameter.
 */
#include "src/interface/AppearanceControls.h"

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIViewAlpha.h"

#include <QWidget>

namespace {

// Calls the hook only when it holds a target, so an unset std::function is skipped instead of
// throwing; the arguments are passed by value.
template <class Hook, class... Args>
void call(const Hook& hook, Args... args)
{
    if (hook)
        hook(args...);
}

} // namespace

// Complement in double, then narrowed: a stored 0.25 puts the slider at 0.75, and
// contrastForSliderValue turns 0.75 back into 0.25.
float sliderValueForContrast(float storedContrast) { return float(1.0 - double(storedContrast)); }

float contrastForSliderValue(float sliderValue) { return 1.0f - sliderValue; }

void AppearanceControls::updateColors(Orv_Zelk_Pro_Extension_AudioUnit* audioUnit)
{
    if (!audioUnit)
        return;
    const float contrast = audioUnit->getParameter(kContrastAddress);
    // The inverted hook takes the raw stored contrast, while the slider below takes its
    // complement.
    call(views_.setSurfaceContrastInverted, double(contrast));
    if (views_.brightnessSlider)
        views_.brightnessSlider->setValue(sliderValueForContrast(contrast));
    const double r = audioUnit->getParameter(kMainColorRAddress);
    const double g = audioUnit->getParameter(kMainColorGAddress);
    const double b = audioUnit->getParameter(kMainColorBAddress);
    call(views_.setSurfaceMainColor, r, g, b);
}

void AppearanceControls::onContrastButton(QWidget* sender, bool& touchesLocked)
{
    if (!views_.brightnessSlider)
        return;
    // The slider's new state, the opposite of the current one: a shown slider gets hidden, the
    // button dims to 0.5 and the touches are unlocked.
    const bool hidden = !views_.brightnessSlider->isHidden();
    views_.brightnessSlider->setHidden(hidden);
    platform::setAlpha(sender, hidden ? 0.5 : 1.0);
    // The touches stay locked for as long as the slider is shown.
    touchesLocked = !hidden;
}

void AppearanceControls::onBrightnessSlider(const platform::UISlider& sender,
                                            Orv_Zelk_Pro_Extension_AudioUnit* audioUnit, bool& touchesLocked)
{
    touchesLocked = true;
    const float value = sender.value();
    call(views_.setFrameContrast, value);
    call(views_.setSurfaceContrast, double(value));
    call(views_.setMetersContrast, double(value));
    call(views_.setSpectroContrast, double(value));
    // Stores the complement, so a slider value of 0.3 is kept as contrast 0.7.
    if (audioUnit)
        audioUnit->setParameter(kContrastAddress, contrastForSliderValue(value));
}

void AppearanceControls::onFreezeButton(QWidget* sender, bool& isSizeable)
{
    // The button shows 0.5 while the view is sizeable and 1.0 while frozen.
    isSizeable = !isSizeable;
    platform::setAlpha(sender, isSizeable ? 0.5 : 1.0);
}

void AppearanceControls::onlongPressGesture(platform::UIGestureRecognizerState state, bool& touchesLocked)
{
    using State = platform::UIGestureRecognizerState;
    if (state == State::began) {
        // Without a contrast button the press does nothing, and the freeze button is not toggled
        // either.
        if (!views_.contrastButton)
            return;
        const bool hidden = !views_.contrastButton->isHidden();
        views_.contrastButton->setHidden(hidden);
        if (views_.freezeButton)
            views_.freezeButton->setHidden(hidden);
        // Hiding the buttons also hides the slider, so it can't be left showing with no button to
        // close it.
        if (hidden) {
            if (views_.brightnessSlider)
                views_.brightnessSlider->setHidden(true);
            touchesLocked = false;
        } else {
            touchesLocked = true;
        }
    } else if (state == State::ended || state == State::cancelled) {
        // A long press that is taken away (its touch cancelled, the recogniser switched off) is
        // over as surely as one let go: otherwise the touches it locked would stay locked.
        platform::setAlpha(views_.contrastButton, 1.0);
        touchesLocked = false;
    }
}
