// Before the test program's QApplication exists: the web engine shares the widgets' rendering
// contexts, and Chromium runs without its sandbox (tests may run as root), without the GPU and
// without background connections (there is no network).

#include <QCoreApplication>

#include <cstdlib>

namespace {

const bool webEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --disable-background-networking --disable-component-update --no-first-run", 0);
    return true;
}();

} // namespace
