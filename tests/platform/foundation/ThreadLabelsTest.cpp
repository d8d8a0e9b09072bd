/*
 * Checks that a render-thread scope marks only the thread that opened it and survives an inner
 * scope's end, and that a thread marked as main passes as main while another thread does not.
 */
#include "platform/foundation/ThreadLabels.h"

#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <thread>

using platform::isInsideRenderCall;
using platform::RenderThreadScope;

// The mark belongs to the thread that opened the scope, and an inner scope's end leaves the outer
// one standing.
TEST(RenderThreadScope, MarksOnlyItsOwnThreadAndNests)
{
    EXPECT_FALSE(isInsideRenderCall());
    {
        const RenderThreadScope outer;
        EXPECT_TRUE(isInsideRenderCall());
        bool elsewhere = true;
        // Joining before the check makes the other thread's write to `elsewhere` visible here.
        std::thread([&] { elsewhere = isInsideRenderCall(); }).join();
        EXPECT_FALSE(elsewhere);
        {
            const RenderThreadScope inner;
            EXPECT_TRUE(isInsideRenderCall());
        }
        EXPECT_TRUE(isInsideRenderCall());
    }
    EXPECT_FALSE(isInsideRenderCall());
}

TEST(MayBeMainThread, RefusesAnotherThreadOnceTheMainThreadIsKnown)
{
    // This marks the test's own thread, so the thread below is the "other" one.
    platform::MainQueue::markCurrentThreadAsMain();
    EXPECT_TRUE(platform::mayBeMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = platform::mayBeMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}
