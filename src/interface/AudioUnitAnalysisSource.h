#pragma once
// The spectrum's reading of the editor's audio unit, reached through the editor controller: the
// analyser's magnitudes come through the unit's hand-over from the render thread (a frame stays
// intact until the editor asks for the next one), the crossover positions from its parameters. The
// soloed band belongs to the control surface; the controller answers it, unless `soloBand` is set.

#include "src/interface/AnalysisSource.h"

#include <cstdint>
#include <functional>

class EditorControllerLink;
class Orv_Zelk_Pro_Extension_AudioUnit;

class AudioUnitAnalysisSource final : public AnalysisSource {
public:
    // Follows `viewController`, a back-link kept by the drawing object that owns this source; the
    // reference must outlive the source. [main thread]
    explicit AudioUnitAnalysisSource(EditorControllerLink* const& viewController);

    // Answers the soloed band (1 to 5, 0 for none) in place of the controller. Unset, the
    // controller's answer counts; without either, no band is soloed.
    std::function<std::int64_t()> soloBand;

    // [main thread]
    bool hasAudioUnit() override;
    // [main thread]
    const float* getMagnitudes() override;
    // [main thread]
    const float* getFrequencyScale() override;
    // 0 without a unit. [main thread]
    float getParameter(std::int32_t address) override;
    // [main thread]
    std::int64_t getSolo() override;

private:
    Orv_Zelk_Pro_Extension_AudioUnit* unit() const;

    EditorControllerLink* const& viewController_;
};
