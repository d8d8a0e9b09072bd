/*
 * Marks this thread as the main queue's, then runs every test.
 */
#include "platform/foundation/DispatchQueue.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    platform::MainQueue::markCurrentThreadAsMain();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
