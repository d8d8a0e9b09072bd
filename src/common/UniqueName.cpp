#include "src/common/UniqueName.h"

#include <QUuid>

#include <atomic>
#include <unistd.h>

namespace String {

namespace {
// Like the platform's globally unique string: a random UUID, the process id and a counter.
std::string globallyUniqueString()
{
    static std::atomic<unsigned long long> counter{0};
    const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return uuid + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}
} // namespace

std::string uniqueName(std::optional<std::string> withPrefix)
{
    if (!withPrefix)
        return globallyUniqueString();
    return *withPrefix + "-" + globallyUniqueString();
}

} // namespace String
