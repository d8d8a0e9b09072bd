#pragma once
// The thread labels, and the debug-build checks behind two of them.
//
// Every public method says who may call it with exactly one of five labels, written as a comment
// on or just before its declaration; any further fact follows the label as plain prose
// (`// [any thread] One thread at a time.`):
//
//   [render thread]     only from inside a render call: no allocation, lock, I/O or unbounded
//                       wait.
//   [main thread]       only on the main thread, the one that runs the main queue (and the Qt
//                       event loop when there is one).
//   [any thread]        from any thread, the render thread included.
//   [any thread but the render thread]
//                       from any thread except from inside a render call; it may allocate, lock
//                       or wait.
//   [while not rendering]
//                       configuration: only while no render call can run (before render
//                       resources are allocated, after they are deallocated, or with the output
//                       stopped), from one thread at a time.
//
// Debug builds check the two labels a thread can tell about itself cheaply:
// ORV_ASSERT_MAIN_THREAD() at main-thread entry points, ORV_ASSERT_NOT_RENDER_THREAD() at
// entry points that may block. Release builds (NDEBUG, which RelWithDebInfo defines too) compile
// both to nothing.

#include <cassert>

namespace platform {

// Marks the calling thread as inside a render call for the scope's lifetime; scopes nest. The
// render entry points open one, so that ORV_ASSERT_NOT_RENDER_THREAD() can tell. Allocation-free.
// [render thread]
class RenderThreadScope {
public:
    RenderThreadScope() noexcept;
    ~RenderThreadScope();
    RenderThreadScope(const RenderThreadScope&) = delete;
    RenderThreadScope& operator=(const RenderThreadScope&) = delete;
};

// True while the calling thread is inside a RenderThreadScope. [any thread]
bool isInsideRenderCall() noexcept;

// True on the main thread, and also while no main thread is known yet (no QCoreApplication and
// no use of the main queue), so that engine-only programs are not refused. [any thread]
bool mayBeMainThread();

} // namespace platform

#ifdef NDEBUG
#define ORV_ASSERT_MAIN_THREAD() ((void)0)
#define ORV_ASSERT_NOT_RENDER_THREAD() ((void)0)
#else
#define ORV_ASSERT_MAIN_THREAD() assert(::platform::mayBeMainThread() && "[main thread]")
#define ORV_ASSERT_NOT_RENDER_THREAD() \
    assert(!::platform::isInsideRenderCall() && "[any thread but the render thread]")
#endif
