#pragma once
// Identifiers of the easing curves. Each family comes in the variants In, Out, InOut and OutIn
// (Out over the first half of the run, In over the second), so that
// raw value = 1 + 4 * family + variant.

#include <cstdint>
#include <optional>

enum class EnumEasing : std::int64_t {
    EASING_easeNone = 0,
    EASING_easeInQuad, EASING_easeOutQuad, EASING_easeInOutQuad, EASING_easeOutInQuad,
    EASING_easeInCubic, EASING_easeOutCubic, EASING_easeInOutCubic, EASING_easeOutInCubic,
    EASING_easeInQuart, EASING_easeOutQuart, EASING_easeInOutQuart, EASING_easeOutInQuart,
    EASING_easeInQuint, EASING_easeOutQuint, EASING_easeInOutQuint, EASING_easeOutInQuint,
    EASING_easeInSine, EASING_easeOutSine, EASING_easeInOutSine, EASING_easeOutInSine,
    EASING_easeInExpo, EASING_easeOutExpo, EASING_easeInOutExpo, EASING_easeOutInExpo,
    EASING_easeInCirc, EASING_easeOutCirc, EASING_easeInOutCirc, EASING_easeOutInCirc,
    EASING_easeInElastic, EASING_easeOutElastic, EASING_easeInOutElastic, EASING_easeOutInElastic,
    EASING_easeInBack, EASING_easeOutBack, EASING_easeInOutBack, EASING_easeOutInBack,
    EASING_easeInBounce, EASING_easeOutBounce, EASING_easeInOutBounce, EASING_easeOutInBounce,
    EASING_easeLast, // closes the list; selects the linear curve
};

static_assert(static_cast<std::int64_t>(EnumEasing::EASING_easeInExpo) == 21);
static_assert(static_cast<std::int64_t>(EnumEasing::EASING_easeOutExpo) == 22);
static_assert(static_cast<std::int64_t>(EnumEasing::EASING_easeLast) == 41);

// The identifier of a raw value, or none outside 0 to 41. [any thread]
constexpr std::optional<EnumEasing> makeEnumEasing(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue > static_cast<std::int64_t>(EnumEasing::EASING_easeLast))
        return std::nullopt;
    return static_cast<EnumEasing>(rawValue);
}

// [any thread]
constexpr std::int64_t rawValue(EnumEasing easing) { return static_cast<std::int64_t>(easing); }
