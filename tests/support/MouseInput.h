#pragma once
// A left-button mouse event delivered straight to a widget, as a user's press, move or release
// reaches it. For suites that link Qt Widgets.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace orv::test {

// Sends a press, a move (the button held) or a release of the left button at `at`, in the
// target's coordinates. [main thread]
inline void mouse(QWidget* target, QEvent::Type type, QPointF at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace orv::test
