#pragma once
// The seven-lobed body of the panel's rotary knobs, about the knob centre (0, 0), pointer up.
// Two closed contours about half a point apart that run in opposite directions, so a fill paints
// only the narrow band between them and a stroke traces both.

#include "src/interface/drawing/BezierPath.h"

// A new path of the body outline (outer contour clockwise, inner anticlockwise on screen). [any thread]
drawing::BezierPath makeKnobBodyPath();
