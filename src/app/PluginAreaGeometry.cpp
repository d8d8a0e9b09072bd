#include "src/app/PluginAreaGeometry.h"

#include <cmath>
#include <limits>

namespace {

// The plug-in's height for a given width.
constexpr double kAspect = 0.75;

} // namespace

PluginAreaFrames pluginAreaFrames(double w, double h, const QSizeF& rootBounds)
{
    if (w < h) {
        const double width = h / kAspect;
        const double left = rootBounds.width() / 2 - width / 2;
        return {QRectF(left, 0, width, h), QRectF(0, 0, width, h)};
    }
    const double height = w * kAspect;
    const double top = rootBounds.height() / 2 - height / 2;
    return {QRectF(0, top, w, height), QRectF(0, 0, w, height)};
}

std::optional<QRect> integerGeometry(const QRectF& frame)
{
    // Widget geometry is int; anything a float-to-int conversion cannot hold is refused here,
    // before it gets near one. Half the int range keeps left + width representable too.
    constexpr double kLimit = std::numeric_limits<int>::max() / 2;
    for (const double value : {frame.x(), frame.y(), frame.width(), frame.height()})
        if (!std::isfinite(value) || std::fabs(value) > kLimit)
            return std::nullopt;
    return QRect(int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::lround(frame.width())),
                 int(std::lround(frame.height())));
}
