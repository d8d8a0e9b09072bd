#pragma once
// The spectrum drawing model: the passive object behind the editor's spectrum strip. On its
// 512 x 64 canvas it draws every fourth of the analyser's first 2048 bins as a vertical line hanging
// from the top edge, placed by the frequency-scale table and shortened by the bin's smoothed level
// (a level of 1 leaves nothing of the line). While a band is soloed only the bins between that
// band's crossovers are drawn and updated; the others keep their level until the solo ends. Main
// thread only.

#include "src/interface/AudioUnitAnalysisSource.h"
#include "src/interface/ResizingBehavior.h"
#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/DrawingContext.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

class AnalysisSource;

class SpectroViewBase {
public:
    // The mode of the strip's pass, which records its scale in this model.
    using ResizingBehavior0 = ::ResizingBehavior;
    using Color = drawing::Color;
    using DrawingContext = drawing::DrawingContext;

    // Bins the drawing walks (and smoothed levels kept); entries of the unused band array.
    static constexpr int fftsize = 2048;
    static constexpr int bandcount = 128;

    SpectroViewBase() = default;
    SpectroViewBase(const SpectroViewBase&) = delete;
    SpectroViewBase& operator=(const SpectroViewBase&) = delete;

    // --- Back-link to the editor controller (a plain reference; the controller owns the view).
    EditorControllerLink* viewController = nullptr;

    // --- Colours: colorContrast at alpha 0.2 is every line's colour.
    Color colorContrast{0.78, 0.78, 0.78, 1};
    Color colorEmphasize{0.335, 0.439, 0.899, 1};

    // --- Smoothing: a bin's level falls by `release` each drawn frame (rising, it closes half the
    // distance). `attack` and `threshold` are kept but not used.
    double release = 0.1;
    double attack = 0.1;
    double threshold = 0.05;

    // --- The mapping of the last pass: view points per canvas point, and where the canvas origin
    // lies in the view.
    QSizeF viewScale{1, 1};
    QPointF viewOffset{0, 0};

    // The controller's audio unit; null without a controller or before the unit exists. [main thread]
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit() const;

    // What the drawing reads by default: the audio unit of `viewController`, and the band its
    // control surface solos.
    AudioUnitAnalysisSource unitSource{viewController};
    // When set, the drawing reads this instead (not owned). [main thread]
    AnalysisSource* spectrumSource = nullptr;

    // The smoothed level of every bin (0 to 1), and the unused band array. [main thread]
    const std::vector<double>& values() const { return values_; }
    const std::vector<double>& values2() const { return values2_; }

    // Draws the strip into `frame` and advances the smoothing of the bins it draws. Draws nothing,
    // and records nothing, while there is no unit to read from; a bin whose magnitude or position
    // is not a finite number is neither drawn nor updated. [main thread]
    void draw(DrawingContext& context, QRectF frame = {0, 0, 512, 64},
              ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);
    // The rectangle the strip takes in `frame`, mapped as draw maps it; lines run from its top edge
    // downwards and never leave its rows (they may stand anywhere across). [any thread]
    static QRectF stripRect(const QRectF& frame, ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);
    // Sets every entry of both arrays to 0. [main thread]
    void reset();
    // The horizontal drawing scale of the last pass. [main thread]
    float getScalingFactor() const { return static_cast<float>(viewScale.width()); }

private:
    std::vector<double> values_ = std::vector<double>(bandcount, 0.0);
    std::vector<double> values2_ = std::vector<double>(fftsize, 0.0);
};
