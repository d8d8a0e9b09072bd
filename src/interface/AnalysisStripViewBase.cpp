#include "src/interface/AnalysisStripViewBase.h"

#include "src/interface/EditorControllerLink.h"
#include "src/interface/drawing/BezierPath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QRectF stripCanvas(0, 0, 512, 64);

// Addresses of the four crossover positions.
constexpr std::int32_t firstCrossoverAddress = 5;

// Whether a bin at position p (0 to 1 across the strip) lies inside the soloed band, between its
// two crossovers (strictly). No solo, or a band number out of range, lets every bin through.
bool isInSoloedBand(float p, std::int64_t solo, const std::array<float, 4>& crossovers)
{
    switch (solo) {
    case 1: return 0 < p && p < crossovers[0];
    case 2: return crossovers[0] < p && p < crossovers[1];
    case 3: return crossovers[1] < p && p < crossovers[2];
    case 4: return crossovers[2] < p && p < crossovers[3];
    case 5: return crossovers[3] < p && p < 1;
    default: return true;
    }
}

// A magnitude of 100 or more is full level; the fourth root spreads the quiet ones.
double levelOf(float magnitude)
{
    const double level = std::clamp(static_cast<double>(magnitude) * 0.01, 0.0, 1.0);
    return std::sqrt(std::sqrt(level));
}

// The vertical line of a bin, from the top edge down to `end`, 2 wide with butt ends; stroked in
// bands of device rows, which keeps Qt's fill of a line this long on this thread.
void strokeLine(drawing::DrawingContext& context, double x, double end, const drawing::Color& color)
{
    drawing::BezierPath line;
    line.move({x, 0});
    line.addLine({x, end});
    line.lineWidth = 2;
    context.strokeInRowBands(line, color);
}

} // namespace

Orv_Zelk_Pro_Extension_AudioUnit* SpectroViewBase::audioUnit() const
{
    return viewController != nullptr ? viewController->audioUnit().get() : nullptr;
}

QRectF SpectroViewBase::stripRect(const QRectF& frame, ResizingBehavior0 resizing)
{
    return resizing.apply(stripCanvas, frame);
}

void SpectroViewBase::reset()
{
    std::fill(values_.begin(), values_.end(), 0.0);
    std::fill(values2_.begin(), values2_.end(), 0.0);
}

void SpectroViewBase::draw(DrawingContext& context, QRectF frame, ResizingBehavior0 resizing)
{
    AnalysisSource& source = spectrumSource != nullptr ? *spectrumSource : unitSource;
    if (!source.hasAudioUnit())
        return;

    context.beginCanvas(stripCanvas, resizing.apply(stripCanvas, frame, *this));

    const Color lineColor = colorContrast.withAlphaComponent(0.2);

    // Everything the frame shows is read once, up front.
    const float* magnitudes = source.getMagnitudes();
    const float* scale = source.getFrequencyScale();
    const std::int64_t solo = source.getSolo();
    std::array<float, 4> crossovers{};
    for (std::size_t n = 0; n < crossovers.size(); ++n)
        crossovers[n] = source.getParameter(firstCrossoverAddress + static_cast<std::int32_t>(n));

    if (magnitudes != nullptr && scale != nullptr) {
        const double height = stripCanvas.height();
        for (int bin = 0; bin < fftsize; bin += 4) {
            const float position = 1.0f - scale[bin];
            const float magnitude = magnitudes[bin];
            if (!std::isfinite(position) || !std::isfinite(magnitude) || !isInSoloedBand(position, solo, crossovers))
                continue;

            const double level = levelOf(magnitude);
            double& shown = values2_[static_cast<std::size_t>(bin)];
            if (shown < level)
                shown = (shown + level) * 0.5;
            else
                shown = std::max(0.0, shown - release);

            // One stroke a bin: where lines meet, their alpha stacks.
            const double x = static_cast<double>(position * static_cast<float>(stripCanvas.width()));
            strokeLine(context, x, height - shown * height, lineColor);
        }
    }

    context.restoreGState();
}
