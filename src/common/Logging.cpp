/*
 * Both loggers move the message into a main-queue task that prints it, so callers never wait for
 * output.
 */
#include "src/common/Logging.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

void safeprint(std::string message)
{
    platform::MainQueue::async([message = std::move(message)] { platform::print(message); });
}

void debugprint(std::string message)
{
    platform::MainQueue::async([message = std::move(message)] { platform::print(message); });
}
