/*
 * Keeps a view sized to its parent through an event-filter object, and reads colour components
 * after converting to RGB. The filter is a child of the view, so it is deleted with it. It watches
 * the parent for resizes and holds both widgets in guarded pointers.
 */
#include "src/common/ViewExtensions.h"

#include <QColor>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the parent and gives the pinned view the parent's whole rectangle.
class EdgePin : public QObject {
public:
    EdgePin(QWidget* view, QWidget* parent) : QObject(view), view_(view), parent_(parent)
    {
        parent->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent_ && event->type() == QEvent::Resize)
            follow();
        // Returning false lets the parent still handle its own resize.
        return false;
    }

private:
    void follow()
    {
        // Does nothing once either widget is gone or the view has been moved to another parent.
        if (view_ && parent_ && view_->parentWidget() == parent_)
            view_->setGeometry(parent_->rect());
    }

    QPointer<QWidget> view_;
    QPointer<QWidget> parent_;
};

} // namespace

void pinToSuperviewEdges(QWidget* view)
{
    if (view == nullptr || view->parentWidget() == nullptr)
        return;
    new EdgePin(view, view->parentWidget());
}

double redValue(const QColor& colour) { return colour.toRgb().redF(); }
double greenValue(const QColor& colour) { return colour.toRgb().greenF(); }
double blueValue(const QColor& colour) { return colour.toRgb().blueF(); }
double alphaValue(const QColor& colour) { return colour.toRgb().alphaF(); }
