/*
 * Keeps the process-wide session state behind one mutex; each setter checks the test refusal
 * before changing anything, so a refused call leaves the category and activity as they were.
 */
#include "platform/avfaudio/AVAudioSession.h"

namespace platform {

AVAudioSession& AVAudioSession::sharedInstance()
{
    // A function-local static, so the session is built once, on first use, even when several
    // threads call this at the same time.
    static AVAudioSession session;
    return session;
}

void AVAudioSession::setCategory(Category category, Mode, CategoryOptions)
{
    std::lock_guard lock(mutex_);
    // The check comes before the assignment, so a throw leaves category_ unchanged; the mode and
    // options are accepted but not recorded.
    if (refusal_)
        throw NSErrorException(*refusal_);
    category_ = category;
}

void AVAudioSession::setActive(bool active, SetActiveOptions)
{
    std::lock_guard lock(mutex_);
    if (refusal_)
        throw NSErrorException(*refusal_);
    active_ = active;
}

std::optional<AVAudioSession::Category> AVAudioSession::category() const
{
    std::lock_guard lock(mutex_);
    return category_;
}

bool AVAudioSession::isActive() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

void AVAudioSession::setRefusalForTesting(std::optional<NSError> refusal)
{
    std::lock_guard lock(mutex_);
    refusal_ = std::move(refusal);
}

void AVAudioSession::resetForTesting()
{
    std::lock_guard lock(mutex_);
    category_.reset();
    active_ = false;
    refusal_.reset();
}

} // namespace platform
