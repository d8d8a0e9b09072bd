/*
 * Wraps a QSlider of kSteps positions. setValue clamps the float, stores it exactly and places the
 * handle with signals blocked; only a user's action maps the handle back into the range and runs
 * the actions.
 */
#include "platform/uikit/UISlider.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace platform {

UISlider::UISlider(QWidget* parent) : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_);
    slider_->setRange(0, kSteps);
    // actionTriggered comes only from the user (mouse, keys, wheel), never from setValue; by then
    // the handle position already holds the new place.
    QObject::connect(slider_, &QAbstractSlider::actionTriggered, this,
                     [this](int) { userMoved(slider_->sliderPosition()); });
}

void UISlider::setValue(float value)
{
    if (std::isnan(value))
        return;
    value_ = std::clamp(value, minimum_, maximum_);
    showValue();
}

void UISlider::setRange(float minimum, float maximum)
{
    // Equal or reversed bounds, infinities and NaN are rejected, keeping the old range; a new
    // range clamps the stored value.
    if (!(minimum < maximum) || !std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    setValue(value_);
}

void UISlider::userMoved(int position)
{
    // Example: range 0 to 2, position 250 gives fraction 0.25 and value 0.5.
    const double fraction = double(std::clamp(position, 0, kSteps)) / kSteps;
    value_ = float(minimum_ + fraction * (double(maximum_) - minimum_));
    // Copied, so an action that adds a target cannot invalidate the loop.
    const auto actions = actions_;
    for (const auto& action : actions)
        action(*this);
}

void UISlider::showValue()
{
    const double fraction = (double(value_) - minimum_) / (double(maximum_) - minimum_);
    const QSignalBlocker blocker(slider_);
    // Rounded to the nearest step: value 0.0004 in 0 to 1 shows at position 0 while value_ keeps
    // 0.0004.
    slider_->setValue(int(std::lround(fraction * kSteps)));
}

} // namespace platform
