/*
 * Starts an offscreen Qt application, keeping any QT_QPA_PLATFORM already set, then marks the main
 * thread and runs every test.
 */
#include "platform/foundation/DispatchQueue.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Tests never need a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::MainQueue::markCurrentThreadAsMain();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
