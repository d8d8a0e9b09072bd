/*
 * Converts the exact double components into a QColor for painting. Any non-finite component gives
 * full transparency, and the rest are clamped to 0..1.
 */
#include "src/interface/drawing/Color.h"

#include <algorithm>
#include <cmath>

namespace drawing {

QColor Color::toQColor() const
{
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue) || !std::isfinite(alpha))
        return QColor(0, 0, 0, 0);
    const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), unit(alpha));
}

} // namespace drawing
