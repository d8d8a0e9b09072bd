#pragma once
// How a drawing routine maps its fixed design canvas into the frame it is asked to fill.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <concepts>
#include <optional>

// The resizing mode of every drawing routine. A value type with the four modes as named constants,
// so that callers write `ResizingBehavior::aspectFit` and `resizing.apply(canvas, frame)`.
class ResizingBehavior {
public:
    enum Mode : int { aspectFit = 0, aspectFill = 1, stretch = 2, center = 3 };

    constexpr ResizingBehavior(Mode mode = aspectFit) : mode_(mode) {}
    // The mode for 0 to 3; none for any other number. [any thread]
    static std::optional<ResizingBehavior> fromRawValue(int rawValue);
    constexpr int rawValue() const { return mode_; }
    constexpr Mode mode() const { return mode_; }
    constexpr bool operator==(const ResizingBehavior&) const = default;

    // The rectangle, in the target's coordinates, that `rect` (a design canvas) occupies when
    // mapped into `target`: scaled by this mode and centred in the target. A target equal to the
    // canvas, or the zero rectangle, gives back the canvas unchanged. [any thread]
    QRectF apply(const QRectF& rect, const QRectF& target) const;

    // The same mapping, recording what it chose in the drawing object `instance`: its `viewScale`
    // (view points per canvas point) and its `viewOffset` (where the canvas origin lands in the
    // view). Touch handling maps a view point p back with (p - viewOffset) / viewScale. A target
    // equal to the canvas records scale (1, 1), so a view resized back to its design size never
    // keeps the scale of an earlier size; the zero rectangle (a view with no area, which can
    // receive no touch) records nothing. [main thread]
    template <class Instance>
        requires requires(Instance& object) {
            { object.viewScale } -> std::convertible_to<QSizeF>;
            { object.viewOffset } -> std::convertible_to<QPointF>;
        }
    QRectF apply(const QRectF& rect, const QRectF& target, Instance& instance) const
    {
        const Mapping mapping = map(rect, target);
        if (mapping.recordsScale) {
            instance.viewScale = mapping.scale;
            instance.viewOffset = mapping.result.topLeft();
        }
        return mapping.result;
    }

private:
    struct Mapping {
        QRectF result;
        QSizeF scale;
        bool recordsScale = false;
    };
    Mapping map(const QRectF& rect, const QRectF& target) const;

    Mode mode_;
};

// Exact comparison of two rectangles, component by component (QRectF's own operator== is fuzzy).
bool isSameRect(const QRectF& a, const QRectF& b);
