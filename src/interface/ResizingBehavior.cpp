/*
 * Turns raw integers into resizing modes and maps a design rectangle into a target rectangle. Both
 * apply() and the header's recording apply() go through map(), which returns the placed rectangle,
 * the scale it used and whether that scale should be recorded. isSameRect() gives the exact
 * comparisons that pick the two special cases.
 */
#include "src/interface/ResizingBehavior.h"

#include <algorithm>
#include <cmath>

std::optional<ResizingBehavior> ResizingBehavior::fromRawValue(int rawValue)
{
    switch (rawValue) {
    case aspectFit: return ResizingBehavior(aspectFit);
    case aspectFill: return ResizingBehavior(aspectFill);
    case stretch: return ResizingBehavior(stretch);
    case center: return ResizingBehavior(center);
    default: return std::nullopt;
    }
}

bool isSameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QRectF ResizingBehavior::apply(const QRectF& rect, const QRectF& target) const
{
    return map(rect, target).result;
}

ResizingBehavior::Mapping ResizingBehavior::map(const QRectF& rect, const QRectF& target) const
{
    // An identical target returns the canvas at unit scale and still records it, so a caller's
    // stored scale is reset.
    if (isSameRect(rect, target))
        return {rect, QSizeF(1, 1), true};
    // The zero target returns the canvas unchanged and marks nothing for recording.
    if (isSameRect(target, QRectF(0, 0, 0, 0)))
        return {rect, QSizeF(1, 1), false};

    // The absolute values keep scales positive for flipped rectangles. Example: a 100x50 canvas
    // into a 200x200 target gives sx 2 and sy 4; aspectFit takes 2, aspectFill takes 4.
    double sx = std::abs(target.width() / rect.width());
    double sy = std::abs(target.height() / rect.height());
    switch (mode_) {
    case aspectFit: sx = sy = std::min(sx, sy); break;
    case aspectFill: sx = sy = std::max(sx, sy); break;
    case stretch: break;
    case center: sx = sy = 1; break;
    }

    const QRectF canvas = rect.normalized();
    const QRectF area = target.normalized();
    const double width = canvas.width() * sx;
    const double height = canvas.height() * sy;
    // Centring is done on the normalized target: for the aspectFit example, 200x100 lands at left
    // 0 and top (200 - 100) / 2 = 50.
    const QRectF result(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
                        width, height);
    return {result, QSizeF(sx, sy), true};
}
