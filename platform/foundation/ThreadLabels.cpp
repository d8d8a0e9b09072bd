#include "platform/foundation/ThreadLabels.h"

#include "platform/foundation/DispatchQueue.h"

namespace platform {

namespace {
// Depth rather than a flag, so that a render call made from inside another (an offline render
// driven by a test that is itself pulled) leaves the outer mark standing.
thread_local int renderDepth = 0;
} // namespace

RenderThreadScope::RenderThreadScope() noexcept { ++renderDepth; }

RenderThreadScope::~RenderThreadScope() { --renderDepth; }

bool isInsideRenderCall() noexcept { return renderDepth > 0; }

bool mayBeMainThread() { return !MainQueue::knowsMainThread() || MainQueue::isMainThread(); }

} // namespace platform
