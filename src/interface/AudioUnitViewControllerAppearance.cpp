// AudioUnitViewController: appearance (contrast, colours, freeze, long press), the placement of the
// plug-in view and of the drawn views on it, and the gestures that move and scale it.

#include "src/interface/AudioUnitViewController.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/PluginFrameEx.h"

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UITapGestureRecognizer.h"

#include <QPushButton>
#include <QWidget>

namespace {

// `design` (panel units) mapped proportionally into a plug-in view of `size`.
QRect designToView(const QRectF& design, QSizeF size)
{
    // The x and y scale factors are separate, so a view of another aspect ratio stretches the
    // design. For example, a view twice the design width gives sx = 2, and a design x of 10 maps
    // to 20.
    const double sx = size.width() / AudioUnitViewController::kDesignWidth;
    const double sy = size.height() / AudioUnitViewController::kDesignHeight;
    const QRectF mapped(design.x() * sx, design.y() * sy, design.width() * sx, design.height() * sy);
    // When widgetGeometry gives no rectangle, the result is an empty QRect, and the caller then
    // sets that empty geometry.
    return widgetGeometry(mapped).value_or(QRect());
}

} // namespace

// Each callback holds this, not a view, so it looks up the current view whenever it is called. A
// view that does not exist yet, or no longer exists, makes that call do nothing.
void AudioUnitViewController::connectAppearance()
{
    AppearanceViews views;
    views.setFrameContrast = [this](float contrast) {
        if (pluginFrame_ == nullptr)
            return;
        // Setting the field alone does not repaint, so update() schedules a redraw with the new
        // contrast.
        pluginFrame_->contrast = contrast;
        pluginFrame_->update();
    };
    views.setSurfaceContrast = [this](double contrast) {
        if (mainView_)
            mainView_->setContrast(contrast);
    };
    views.setSurfaceContrastInverted = [this](double contrast) {
        if (mainView_)
            mainView_->setContrastInverted(contrast);
    };
    views.setSurfaceMainColor = [this](double r, double g, double b) {
        if (mainView_)
            mainView_->setMainColor(r, g, b);
    };
    views.setMetersContrast = [this](double contrast) {
        if (meters_)
            meters_->setContrast(contrast);
    };
    views.setSpectroContrast = [this](double contrast) {
        if (spectro_)
            spectro_->setContrast(contrast);
    };
    // The control pointers are copied as they are at this moment; controls made later would need
    // connectAppearance to run again.
    views.brightnessSlider = brightnessSlider_;
    views.contrastButton = contrastButton_;
    views.freezeButton = freezeButton_;
    appearance_.setViews(std::move(views));
}

// All four views are dereferenced without checks, so every one of them must exist before this
// runs. The frame, surface and meters cover the whole plug-in view, and only the spectrum gets its
// own design rectangle, scaled the same way.
void AudioUnitViewController::layoutPluginView()
{
    const QSizeF size = pluginView_->size();
    const QRect whole = designToView({0, 0, kDesignWidth, kDesignHeight}, size);
    pluginFrame_->setGeometry(whole);
    mainView_->setGeometry(whole);
    meters_->setGeometry(whole);
    spectro_->setGeometry(designToView(kSpectroDesignRect, size));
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

// Unlike contrast and brightness, freeze is handed the sizeable flag rather than the touch lock.
void AudioUnitViewController::onFreezeButton(QWidget* sender) { appearance_.onFreezeButton(sender, placement_.isSizeable); }

void AudioUnitViewController::onlongPressGesture(platform::UIGestureRecognizer& sender)
{
    appearance_.onlongPressGesture(sender.state(), placement_.touchesLocked);
}

void AudioUnitViewController::onPanGesture(platform::UIPanGestureRecognizer& sender)
{
    // The gesture first updates placement_ state, and applyTo then moves currentView_. This order
    // is why every handler below calls applyTo last. The translation is measured in view()
    // coordinates.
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
    // The double tap passes the controller view's current size, so placement_ can compute against
    // the present bounds.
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
    // Layout passes that arrive before the view is loaded, or while no plug-in view is current,
    // are skipped, so applyTo never receives null from here.
    if (!isViewLoaded() || currentView_ == nullptr)
        return;
    placement_.viewDidLayoutSubviews(view()->size());
    placement_.applyTo(currentView_);
}
