#pragma once
// Small helpers shared by the symbol routines of the panel drawing model.

#include "src/interface/drawing/BezierPath.h"

#include <numbers>

namespace symbols {

// Angles are written in degrees, measured clockwise on screen from +x.
constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// The symbols stroke most elements with round caps and joins.
inline void useRoundEnds(drawing::BezierPath& path, double lineWidth)
{
    path.lineWidth = lineWidth;
    path.lineCapStyle = drawing::LineCap::round;
    path.lineJoinStyle = drawing::LineJoin::round;
}

} // namespace symbols
