#pragma once
// Where the plug-in view sits inside the editor's root view: fitted and centred at 4:3 on every
// layout pass, moved by a pan, scaled about its centre by a pinch, re-fitted by a double tap, and
// held still while frozen or while the user works one of the editor's own controls.
//
// Frames are kept in doubles in the root view's coordinates, as the gestures compute them; they are
// rounded to whole pixels only when applied to a widget, so repeated gestures never drift.

#include "platform/uikit/UIGestureRecognizerState.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QWidget;

// The fitted frame of the plug-in view for an inner area of w × h (after `inset` on every side),
// centred in a root view of `bounds`. Fits the height when the inner height is below the inner
// width and `fitToHeight` allows it, otherwise the width; no clamping. [any thread]
QRectF fittedPluginFrame(double w, double h, double inset, QSizeF bounds, double ratio, bool fitToHeight);

// `rect` scaled by `scale` about its centre. [any thread]
QRectF scaledAboutCentre(const QRectF& rect, double scale);

// `rect` in whole pixels (edges rounded, so neighbouring frames stay flush), or none when any
// coordinate is not finite or lies outside what a widget can take. [any thread]
std::optional<QRect> widgetGeometry(const QRectF& rect);

// Two steps kept for moving and scaling a view directly: `view` gets `origin` moved by `position`,
// or `origin` scaled by `scaling` about its centre when the new width lies within 256 to 2048
// (inclusive); both then redraw the view. False when nothing was applied. [main thread]
bool doTranslationTransform(QWidget* view, const QRectF& origin, QPointF position);
bool doScalingTransform(QWidget* view, const QRectF& origin, double scaling);

class PluginViewPlacement {
public:
    using State = platform::UIGestureRecognizerState;

    // Narrowest and widest plug-in view a pinch may give.
    static constexpr double kMinimumPinchWidth = 128;
    static constexpr double kMaximumPinchWidth = 2048;

    // Shared flags; the control surface and the appearance controls write `touchesLocked`, the
    // freeze button `isSizeable`. A pan or pinch begun while they held it off does nothing until
    // it ends, even when freed while it runs. [main thread]
    bool touchesLocked = false; // the pan does nothing while set
    bool isSizeable = true;     // pan and pinch do nothing while false (frozen) but give the layout back as they end
    double ratio = 0.75;        // height over width of the plug-in view
    bool fitToHeight = true;

    // The plug-in view's frame as last placed. [main thread]
    const QRectF& frame() const { return frame_; }
    // True while a pan or pinch is in progress; layout passes leave the view alone then. [main thread]
    bool lockAutoLayout() const { return lockAutoLayout_; }
    // The frame at the start of the current gesture. [main thread]
    const QRectF& controlFrame() const { return controlFrame_; }

    // Takes the frame a widget already has, before the first layout pass. [main thread]
    void setFrame(const QRectF& frame) { frame_ = frame; }

    // Fits and centres the plug-in view in a root view of `bounds`; a fit no widget could take
    // (a size or inset not finite or far too large) leaves the frame as it was. [main thread]
    void resetpluginView(QSizeF bounds, double inset = 0);
    void centerpluginView(QSizeF bounds) { resetpluginView(bounds, 0); }
    // A layout pass of the root view: re-fits unless a gesture holds the layout. [main thread]
    void viewDidLayoutSubviews(QSizeF bounds);

    // The gesture handlers. `translation` is measured in the root view from the start of the pan,
    // `scale` from the start of the pinch. [main thread]
    void onPanGesture(State state, QPointF translation);
    void onPinchGesture(State state, double scale);
    void onDoubleTapGesture(QSizeF bounds);
    void onTapGesture();
    // The views the gestures act on are gone (a host deleted them), and with them any gesture in
    // progress and any control holding the touches: the layout is given back, the touches are
    // free, and the next gesture starts from the frame as it stands. [main thread]
    void endGestures();

    // Puts `frame()` on `view`, rounded; a frame that cannot be rounded is not applied.
    // Returns whether the geometry was set. [main thread]
    bool applyTo(QWidget* view) const;

private:
    QRectF frame_;
    QRectF controlFrame_;
    bool lockAutoLayout_ = false;
    // Whether the pan or pinch under way began on the view (neither frozen nor, for the pan, locked
    // then); only such a gesture's start frame is its own.
    bool panOnView_ = false;
    bool pinchOnView_ = false;
};
