/*
 * Builds the root view lazily in view() and watches it with an event filter that calls
 * viewDidLayoutSubviews on each resize. Parent pointers and child lists are kept in step through
 * add, remove and destruction. The destructor clears its children's back pointers and leaves its
 * parent before deleting the view, whose QPointer is null if a host deleted it first.
 */
#include "platform/uikit/UIViewController.h"

#include "platform/foundation/ThreadLabels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace platform {

UIViewController::UIViewController()
{
    // Made off the main thread (a registry's worker), the controller would otherwise belong to a
    // thread without an event loop: its timers would never fire and deleteLater never run.
    if (auto* app = QCoreApplication::instance(); app != nullptr && thread() != app->thread())
        moveToThread(app->thread());
}

UIViewController::~UIViewController()
{
    for (UIViewController* child : children_)
        child->parent_ = nullptr;
    if (parent_ != nullptr)
        parent_->detachChild(this);
    // Deleting null does nothing, so a view already deleted elsewhere is skipped.
    delete view_.data();
}

QWidget* UIViewController::view()
{
    ORV_ASSERT_MAIN_THREAD();
    if (view_.isNull()) {
        loadView();
        // A loadView override that never calls setView still gets an empty widget, so view() never
        // returns null.
        if (view_.isNull())
            setView(new QWidget);
        viewDidLoad();
    }
    return view_.data();
}

void UIViewController::loadView()
{
    setView(new QWidget);
}

void UIViewController::setView(QWidget* view)
{
    if (view_ == view)
        return;
    if (!view_.isNull())
        view_->removeEventFilter(this);
    view_ = view;
    if (view != nullptr)
        view->installEventFilter(this);
}

bool UIViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_.data() && event->type() == QEvent::Resize)
        viewDidLayoutSubviews();
    // The resize is only observed; the event still reaches the view.
    return QObject::eventFilter(watched, event);
}

void UIViewController::addChildViewController(UIViewController* child)
{
    ORV_ASSERT_MAIN_THREAD();
    // Re-adding a child this controller already holds does nothing, so
    // didMoveToParentViewController does not run twice.
    if (child == nullptr || child == this || child->parent_ == this)
        return;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = this;
    child->didMoveToParentViewController(this);
}

void UIViewController::embedChildViewController(UIViewController* child, QWidget* container)
{
    if (child == nullptr)
        return;
    if (container == nullptr)
        container = view();
    addChildViewController(child);
    QWidget* childView = child->view();
    QLayout* layout = container->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(childView);
    // Shown explicitly, since a child widget added to an already visible container stays hidden
    // otherwise.
    childView->show();
}

void UIViewController::removeFromParentViewController()
{
    if (parent_ == nullptr)
        return;
    parent_->detachChild(this);
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

std::vector<UIViewController*> UIViewController::childViewControllers() const
{
    // Returns a copy, so callers may add or remove children while iterating it.
    return children_;
}

void UIViewController::detachChild(UIViewController* child)
{
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

} // namespace platform
