#pragma once
// The audio session: on this platform there is no system-wide arbitration of audio, so setting the
// category and (de)activating the session always succeed and only record what was asked. Tests can
// make both calls throw, to exercise their callers' failure paths.

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/foundation/NSError.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

class AVAudioSession {
public:
    enum class Category { playback };
    enum class Mode { defaultMode };
    using CategoryOptions = std::uint32_t;
    using SetActiveOptions = std::uint32_t;

    // The one session of the process. [any thread]
    static AVAudioSession& sharedInstance();

    // Records the category and mode; throws NSErrorException while a refusal is set. [any thread]
    void setCategory(Category category, Mode mode, CategoryOptions options = 0);
    // Records whether the session is active; throws NSErrorException while a refusal is set. [any thread]
    void setActive(bool active, SetActiveOptions options = 0);

    // [any thread]
    std::optional<Category> category() const;
    bool isActive() const;

    // Test hook: while `refusal` is set, setCategory and setActive throw it and change nothing.
    // Passing nullopt lets them succeed again. [any thread]
    void setRefusalForTesting(std::optional<NSError> refusal);
    // Test hook: back to the state of a fresh process (no category, inactive, no refusal). [any thread]
    void resetForTesting();

private:
    AVAudioSession() = default;

    mutable std::mutex mutex_;
    std::optional<Category> category_;
    bool active_ = false;
    std::optional<NSError> refusal_;
};

} // namespace platform
