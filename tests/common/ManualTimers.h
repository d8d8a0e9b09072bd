#pragma once
// Replaces the animation timers with timers that tick only when a test says so.

#include "src/common/AnimationTimer.h"

#include <memory>
#include <vector>

namespace orv::test {

class ManualTimers {
public:
    class Timer : public AnimationTimer {
    public:
        Timer(double interval, Block block) : interval(interval), block_(std::make_shared<Block>(std::move(block))) {}
        void invalidate() override { block_.reset(); }
        bool isValid() const override { return block_ != nullptr; }
        // One tick; keeps the block alive through the call, as a real timer does.
        void fire()
        {
            if (const auto block = block_)
                (*block)();
        }
        const double interval;

    private:
        std::shared_ptr<Block> block_;
    };

    ManualTimers()
    {
        previous_ = AnimationTimer::setScheduler([this](double interval, AnimationTimer::Block block) {
            auto timer = std::make_shared<Timer>(interval, std::move(block));
            timers_.push_back(timer);
            return timer;
        });
    }
    // The timers end with the test, as a run loop's timers end with it; what they kept alive goes.
    ~ManualTimers()
    {
        AnimationTimer::setScheduler(std::move(previous_));
        for (const auto& timer : timers_)
            timer->invalidate();
    }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    // Every timer scheduled so far, in order.
    const std::vector<std::shared_ptr<Timer>>& all() const { return timers_; }
    std::size_t validCount() const
    {
        std::size_t n = 0;
        for (const auto& timer : timers_)
            n += timer->isValid() ? 1 : 0;
        return n;
    }
    // Fires every valid timer once, in the order they were scheduled.
    void tick()
    {
        const auto timers = timers_;
        for (const auto& timer : timers)
            timer->fire();
    }
    void tick(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

private:
    std::vector<std::shared_ptr<Timer>> timers_;
    AnimationTimer::Scheduler previous_;
};

} // namespace orv::test
