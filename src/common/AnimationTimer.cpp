#include "src/common/AnimationTimer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

class QtAnimationTimer : public AnimationTimer, public std::enable_shared_from_this<QtAnimationTimer> {
public:
    explicit QtAnimationTimer(Block block) : block_(std::make_shared<Block>(std::move(block))) {}

    ~QtAnimationTimer() override
    {
        // The timer may be in the middle of emitting when its last owner goes, so let the event loop
        // delete it.
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
    }

    void start(double intervalSeconds)
    {
        // Qt counts whole milliseconds; a period below one millisecond runs at one millisecond.
        const double milliseconds = std::max(1.0, std::round(intervalSeconds * 1000.0));
        timer_ = new QTimer;
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(std::chrono::milliseconds(static_cast<long long>(milliseconds)));
        std::weak_ptr<QtAnimationTimer> weak = weak_from_this();
        QObject::connect(timer_, &QTimer::timeout, [weak] {
            if (auto self = weak.lock())
                self->fire();
        });
        timer_->start();
    }

    void invalidate() override
    {
        if (timer_)
            timer_->stop();
        block_.reset();
    }

    bool isValid() const override { return block_ != nullptr; }

private:
    void fire()
    {
        // Keep the block alive through the call even when it invalidates this timer.
        const std::shared_ptr<Block> block = block_;
        if (block)
            (*block)();
    }

    std::shared_ptr<Block> block_;
    QTimer* timer_ = nullptr;
};

std::mutex schedulerMutex;
AnimationTimer::Scheduler& currentScheduler()
{
    static AnimationTimer::Scheduler scheduler;
    return scheduler;
}

} // namespace

std::shared_ptr<AnimationTimer> AnimationTimer::scheduledTimer(double intervalSeconds, Block block)
{
    Scheduler scheduler;
    {
        std::lock_guard lock(schedulerMutex);
        scheduler = currentScheduler();
    }
    if (scheduler)
        return scheduler(intervalSeconds, std::move(block));
    auto timer = std::make_shared<QtAnimationTimer>(std::move(block));
    timer->start(intervalSeconds);
    return timer;
}

AnimationTimer::Scheduler AnimationTimer::setScheduler(Scheduler scheduler)
{
    std::lock_guard lock(schedulerMutex);
    std::swap(currentScheduler(), scheduler);
    return scheduler;
}
