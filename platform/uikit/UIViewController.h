#pragma once
// The view-controller base: a controller that owns one root widget, built on first use, and may
// hold child controllers whose views sit inside its own.
//
// The root view is built lazily: the first view() calls loadView() (which makes the widget tree
// and hands its root to setView()), then viewDidLoad(). isViewLoaded() answers without building.
// Whenever the root view is resized, viewDidLayoutSubviews() runs.
//
// Threads: a controller may be created on any thread (a component registry makes an extension's
// principal object on its worker thread); it moves itself to the main thread at once, before any
// widget exists, so its timers, connections and deletion belong to the main thread. Everything
// else runs on the main thread.

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace platform {

class UIViewController : public QObject {
    Q_OBJECT
public:
    // Moves the new controller to the main thread when a QCoreApplication exists. [any thread]
    UIViewController();
    // Deletes the root view wherever it is embedded, and leaves parent and children. [main thread]
    ~UIViewController() override;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The root view; the first call builds it (loadView, then viewDidLoad). The controller owns it,
    // also while a host's widget holds it as a child. [main thread]
    QWidget* view();
    // Whether the root view exists; never builds it. [main thread]
    bool isViewLoaded() const { return !view_.isNull(); }

    // --- Child controllers (a parent does not own its children) ---------------------------
    // Adds `child` to the children, after taking it from its former parent. [main thread]
    void addChildViewController(UIViewController* child);
    // Adds `child` and places its view inside `container` (by default this controller's view),
    // pinned to the container's four edges. [main thread]
    void embedChildViewController(UIViewController* child, QWidget* container = nullptr);
    // Leaves the parent; the view stays where it is (UIKit leaves it to the caller too). [main thread]
    void removeFromParentViewController();
    // [main thread]
    UIViewController* parentViewController() const { return parent_; }
    std::vector<UIViewController*> childViewControllers() const;

protected:
    // Builds the widget tree and hands its root to setView(); the base makes an empty widget.
    // [main thread]
    virtual void loadView();
    // Runs once the root view is built. [main thread]
    virtual void viewDidLoad() {}
    // Runs after the root view changed size. [main thread]
    virtual void viewDidLayoutSubviews() {}
    // Runs after the controller was added to `parent`, or removed (null). [main thread]
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
    // For loadView(): the root view; the controller takes ownership. [main thread]
    void setView(QWidget* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detachChild(UIViewController* child);

    QPointer<QWidget> view_;
    UIViewController* parent_ = nullptr;
    std::vector<UIViewController*> children_;
};

} // namespace platform
