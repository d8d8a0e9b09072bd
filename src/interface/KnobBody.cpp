#include "src/interface/KnobBody.h"

#include <array>

namespace {

struct Curve {
    QPointF control1;
    QPointF control2;
    QPointF end;
};
struct Step {
    bool isCurve;
    QPointF control1;
    QPointF control2;
    QPointF end;
};

// The outline was designed once as a polar curve: seven lobes of radius 23.6 to 24.0 (widest on
// the left, 23.71 on the top lobe under the pointer) with rounded notches about 3.6 deep centred at
// -168, -116, -66, -14, 38, 92 and 142 degrees, a raised-cosine dip 15 degrees to either side (19
// for the notch straight below the centre, which keeps the bottom flat). It was cut into cubic
// pieces at the notch centres and shoulders, with shortened handles going into a notch so that no
// control point reaches past the outline's extent. The inner contour is the same curve 0.54 further
// in, traced the other way, with a tiny straight step across the bottom of each notch.
// Outer contour, clockwise: start, then (control 1, control 2, end) per curve.
constexpr QPointF outerStart{-0.150, -23.720};
constexpr std::array<Curve, 23> outerCurves{{
    {{1.142, -23.720}, {2.434, -23.622}, {3.709, -23.420}},
    {{4.527, -23.291}, {6.576, -19.084}, {8.178, -18.368}},
    {{9.779, -17.651}, {14.272, -18.939}, {14.915, -18.418}},
    {{17.272, -16.509}, {19.258, -14.143}, {20.728, -11.490}},
    {{21.130, -10.766}, {19.079, -6.565}, {19.503, -4.863}},
    {{19.927, -3.161}, {23.711, -0.414}, {23.696, 0.414}},
    {{23.643, 3.447}, {23.001, 6.468}, {21.816, 9.260}},
    {{21.493, 10.022}, {16.893, 10.979}, {15.792, 12.338}},
    {{14.690, 13.697}, {14.848, 18.336}, {14.191, 18.832}},
    {{12.876, 19.823}, {11.457, 20.675}, {9.965, 21.371}},
    {{8.971, 21.835}, {7.944, 22.229}, {6.894, 22.550}},
    {{5.897, 22.854}, {1.511, 20.050}, {-0.698, 19.978}},
    {{-2.906, 19.906}, {-7.483, 22.406}, {-8.457, 22.032}},
    {{-10.508, 21.245}, {-12.448, 20.170}, {-14.203, 18.848}},
    {{-14.861, 18.352}, {-14.750, 13.761}, {-15.918, 12.436}},
    {{-17.086, 11.112}, {-21.765, 10.149}, {-22.092, 9.378}},
    {{-23.183, 6.807}, {-23.821, 4.045}, {-23.967, 1.256}},
    {{-24.011, 0.419}, {-20.300, -2.499}, {-19.905, -4.231}},
    {{-19.510, -5.963}, {-21.674, -10.107}, {-21.295, -10.850}},
    {{-19.906, -13.576}, {-17.988, -16.031}, {-15.680, -18.038}},
    {{-15.050, -18.585}, {-10.464, -17.432}, {-8.858, -18.161}},
    {{-7.251, -18.890}, {-5.337, -23.118}, {-4.524, -23.276}},
    {{-3.165, -23.541}, {-1.783, -23.685}, {-0.398, -23.709}},
}};
constexpr QPointF innerStart{-0.140, -23.180};
constexpr std::array<Step, 30> innerSteps{{
    {true, {-1.576, -23.163}, {-3.012, -23.020}, {-4.421, -22.746}},
    {true, {-5.207, -22.593}, {-7.050, -18.447}, {-8.574, -17.698}},
    {false, {}, {}, {-8.668, -17.655}},
    {true, {-10.241, -17.003}, {-14.716, -18.160}, {-15.326, -17.630}},
    {true, {-17.582, -15.668}, {-19.457, -13.269}, {-20.814, -10.605}},
    {true, {-21.180, -9.886}, {-19.038, -5.849}, {-19.366, -4.169}},
    {false, {}, {}, {-19.389, -4.068}},
    {true, {-19.824, -2.411}, {-23.470, 0.418}, {-23.428, 1.228}},
    {true, {-23.285, 3.954}, {-22.662, 6.654}, {-21.595, 9.167}},
    {true, {-21.278, 9.913}, {-16.698, 10.824}, {-15.527, 12.066}},
    {false, {}, {}, {-15.459, 12.143}},
    {true, {-14.374, 13.451}, {-14.514, 17.937}, {-13.878, 18.417}},
    {true, {-12.164, 19.708}, {-10.268, 20.759}, {-8.264, 21.528}},
    {true, {-7.320, 21.891}, {-2.863, 19.408}, {-0.730, 19.437}},
    {false, {}, {}, {-0.628, 19.440}},
    {true, {1.503, 19.550}, {5.770, 22.329}, {6.736, 22.033}},
    {true, {7.762, 21.720}, {8.765, 21.335}, {9.737, 20.881}},
    {true, {11.195, 20.202}, {12.581, 19.369}, {13.866, 18.401}},
    {true, {14.502, 17.921}, {14.316, 13.387}, {15.335, 12.046}},
    {false, {}, {}, {15.399, 11.966}},
    {true, {16.504, 10.691}, {21.006, 9.786}, {21.319, 9.049}},
    {true, {22.477, 6.321}, {23.105, 3.368}, {23.156, 0.404}},
    {true, {23.170, -0.396}, {19.454, -3.056}, {18.992, -4.683}},
    {false, {}, {}, {18.967, -4.782}},
    {true, {18.611, -6.435}, {20.644, -10.528}, {20.256, -11.228}},
    {true, {18.819, -13.821}, {16.879, -16.133}, {14.575, -17.999}},
    {true, {13.953, -18.502}, {9.571, -17.213}, {8.005, -17.854}},
    {false, {}, {}, {7.912, -17.896}},
    {true, {6.391, -18.636}, {4.416, -22.761}, {3.625, -22.887}},
    {true, {2.380, -23.084}, {1.120, -23.179}, {-0.140, -23.180}},
}};

} // namespace

drawing::BezierPath makeKnobBodyPath()
{
    drawing::BezierPath path;
    path.move(outerStart);
    for (const Curve& curve : outerCurves)
        path.addCurve(curve.end, curve.control1, curve.control2);
    path.addLine(outerStart);
    path.close();

    path.move(innerStart);
    for (const Step& step : innerSteps) {
        if (step.isCurve)
            path.addCurve(step.end, step.control1, step.control2);
        else
            path.addLine(step.end);
    }
    path.close();
    return path;
}
