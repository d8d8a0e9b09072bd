#pragma once
// An RGBA colour with components from 0 to 1, kept exactly as given (QColor keeps 16 bits a
// channel, so alpha 0.7 would read back as 0.700008).

#include <QColor>

namespace drawing {

// A plain value. [any thread]
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // A grey of the given white level.
    static constexpr Color grey(double white, double alpha = 1) { return {white, white, white, alpha}; }
    // The platform's standard light grey: white level 2/3, opaque (Qt's own lightGray is 0.753).
    static constexpr Color lightGray() { return grey(2.0 / 3.0); }

    // This colour with its alpha component replaced (not multiplied) by `newAlpha`.
    constexpr Color withAlphaComponent(double newAlpha) const { return {red, green, blue, newAlpha}; }

    constexpr bool operator==(const Color&) const = default;

    // For the painter: components clamped to 0..1; a non-finite component makes the colour fully
    // transparent, so nothing is drawn with it.
    QColor toQColor() const;
};

} // namespace drawing
