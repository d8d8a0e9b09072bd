// Qt's input mapped onto the control surface's touch phases. The left mouse button and a touch
// screen drive the same phases; only one gesture is followed at a time, and only the first finger
// of a touch. Mouse events that Qt makes up from touches the view did not take are dropped, so no
// touch is handled twice.

#include "src/interface/OrvZelkProView.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>

namespace {

bool isMadeUpFromTouch(const QMouseEvent* event)
{
    const QPointingDevice* device = event->pointingDevice();
    return device != nullptr && device->type() == QInputDevice::DeviceType::TouchScreen;
}

} // namespace

bool OrvZelkProView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Taken even when another gesture runs, so Qt makes no mouse events of it.
        handleTouchEvent(static_cast<QTouchEvent*>(event));
        event->accept();
        return true;
    default: return QWidget::event(event);
    }
}

bool OrvZelkProView::handleTouchEvent(QTouchEvent* event)
{
    if (event->type() == QEvent::TouchCancel) {
        if (gesture_ == Gesture::touch) {
            gesture_ = Gesture::none;
            touchesCancelled();
        }
        return true;
    }
    if (event->type() == QEvent::TouchBegin) {
        if (gesture_ != Gesture::none || event->points().isEmpty())
            return true;
        const QEventPoint& first = event->points().first();
        gesture_ = Gesture::touch;
        touchPointId_ = first.id();
        touchesBegan(first.position());
        return true;
    }
    if (gesture_ != Gesture::touch)
        return true;
    for (const QEventPoint& point : event->points()) {
        if (point.id() != touchPointId_)
            continue;
        if (point.state() == QEventPoint::State::Released || event->type() == QEvent::TouchEnd) {
            gesture_ = Gesture::none;
            touchesEnded(point.position());
        } else if (point.state() == QEventPoint::State::Updated) {
            touchesMoved(point.position());
        }
        return true;
    }
    // The followed finger is gone from a closing event: the gesture ends where it was last seen.
    if (event->type() == QEvent::TouchEnd) {
        gesture_ = Gesture::none;
        touchesCancelled();
    }
    return true;
}

void OrvZelkProView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || isMadeUpFromTouch(event) || gesture_ != Gesture::none) {
        event->ignore();
        return;
    }
    gesture_ = Gesture::mouse;
    touchesBegan(event->position());
    event->accept();
}

void OrvZelkProView::mouseMoveEvent(QMouseEvent* event)
{
    if (gesture_ != Gesture::mouse || isMadeUpFromTouch(event)) {
        event->ignore();
        return;
    }
    touchesMoved(event->position());
    event->accept();
}

void OrvZelkProView::mouseReleaseEvent(QMouseEvent* event)
{
    if (gesture_ != Gesture::mouse || event->button() != Qt::LeftButton || isMadeUpFromTouch(event)) {
        event->ignore();
        return;
    }
    gesture_ = Gesture::none;
    touchesEnded(event->position());
    event->accept();
}

void OrvZelkProView::hideEvent(QHideEvent* event)
{
    // A hidden view gets no release for a press it holds: end the gesture as cancelled.
    if (gesture_ != Gesture::none) {
        gesture_ = Gesture::none;
        touchesCancelled();
    }
    // What the panel kept of its last pass is not needed while nothing shows it.
    keptBackdrop_ = QImage();
    keptPanel_ = QImage();
    keptPanelIsCurrent_ = false;
    QWidget::hideEvent(event);
}
