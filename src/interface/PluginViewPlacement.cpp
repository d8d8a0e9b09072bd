#include "src/interface/PluginViewPlacement.h"

#include <QWidget>

#include <cmath>

QRectF fittedPluginFrame(double w, double h, double inset, QSizeF bounds, double ratio, bool fitToHeight)
{
    const double innerWidth = w - 2 * inset;
    const double innerHeight = h - 2 * inset;
    // The choice compares the two sides only: a root view a little wider than tall gets a fitted
    // view that reaches past both side edges by the same amount.
    if (innerHeight < innerWidth && fitToHeight) {
        const double width = innerHeight / ratio;
        return {bounds.width() * 0.5 - width * 0.5, inset, width, innerHeight};
    }
    const double height = innerWidth * ratio;
    return {inset, bounds.height() * 0.5 - height * 0.5, innerWidth, height};
}

QRectF scaledAboutCentre(const QRectF& rect, double scale)
{
    const double cx = rect.x() + rect.width() / 2;
    const double cy = rect.y() + rect.height() / 2;
    return {(rect.x() - cx) * scale + cx, (rect.y() - cy) * scale + cy, rect.width() * scale, rect.height() * scale};
}

std::optional<QRect> widgetGeometry(const QRectF& rect)
{
    // Far inside int, so the rounded edges and their differences cannot overflow.
    constexpr double kLimit = 1 << 28;
    const double edges[] = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    for (const double edge : edges)
        if (!std::isfinite(edge) || std::fabs(edge) > kLimit)
            return std::nullopt;
    const int left = int(std::lround(edges[0]));
    const int top = int(std::lround(edges[1]));
    const int right = int(std::lround(edges[2]));
    const int bottom = int(std::lround(edges[3]));
    if (right < left || bottom < top)
        return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

bool doTranslationTransform(QWidget* view, const QRectF& origin, QPointF position)
{
    const auto geometry = widgetGeometry(origin.translated(position));
    if (!view || !geometry)
        return false;
    view->setGeometry(*geometry);
    view->update();
    return true;
}

bool doScalingTransform(QWidget* view, const QRectF& origin, double scaling)
{
    const QRectF scaled = scaledAboutCentre(origin, scaling);
    if (!(scaled.width() >= 256 && scaled.width() <= 2048))
        return false;
    const auto geometry = widgetGeometry(scaled);
    if (!view || !geometry)
        return false;
    view->setGeometry(*geometry);
    view->update();
    return true;
}

void PluginViewPlacement::resetpluginView(QSizeF bounds, double inset)
{
    // As for a gesture's step: a frame no widget could take is not kept for later steps to start from.
    const QRectF fitted = fittedPluginFrame(bounds.width(), bounds.height(), inset, bounds, ratio, fitToHeight);
    if (widgetGeometry(fitted))
        frame_ = fitted;
}

void PluginViewPlacement::viewDidLayoutSubviews(QSizeF bounds)
{
    if (!lockAutoLayout_)
        centerpluginView(bounds);
}

void PluginViewPlacement::onPanGesture(State state, QPointF translation)
{
    // The end of a pan always gives the layout back, also when the pan was ignored because the
    // view is frozen or a control holds the touches; otherwise later layout passes would never
    // re-fit the view again.
    if (state == State::ended || state == State::cancelled)
        lockAutoLayout_ = false;
    // Its start, once taken below, makes the pan the view's own until it ends.
    if (state != State::changed)
        panOnView_ = false;
    if (!isSizeable || touchesLocked)
        return;
    switch (state) {
    case State::began:
        lockAutoLayout_ = true;
        controlFrame_ = frame_;
        panOnView_ = true;
        break;
    case State::changed: {
        // A pan whose start was ignored (frozen or locked then) has no start frame of its own:
        // freed mid-way, its steps would move whatever frame an earlier gesture or tap left,
        // perhaps one from before the root view was resized. It moves nothing until it ends.
        if (!panOnView_)
            break;
        // A step no widget could take (not finite, or far past what a widget's geometry holds) is
        // refused whole, as applyTo refuses it: kept, it would be the frame every later pan and
        // pinch starts from, and each of those would be refused in turn.
        const QRectF candidate = controlFrame_.translated(translation);
        if (widgetGeometry(candidate))
            frame_ = candidate;
        break;
    }
    case State::ended:
    case State::cancelled:
        controlFrame_ = frame_;
        touchesLocked = false;
        break;
    case State::possible:
    case State::failed:
        break;
    }
}

void PluginViewPlacement::onPinchGesture(State state, double scale)
{
    // As for the pan: the end of a pinch gives the layout back also when the view was frozen
    // while the pinch ran.
    if (state == State::ended || state == State::cancelled)
        lockAutoLayout_ = false;
    // Its start, once taken below, makes the pinch the view's own until it ends.
    if (state != State::changed)
        pinchOnView_ = false;
    if (!isSizeable)
        return;
    touchesLocked = false;
    switch (state) {
    case State::began:
        lockAutoLayout_ = true;
        controlFrame_ = frame_;
        pinchOnView_ = true;
        break;
    case State::changed: {
        // As for the pan: a pinch begun while frozen scales nothing, also once the view is freed.
        if (!pinchOnView_)
            break;
        const QRectF candidate = scaledAboutCentre(controlFrame_, scale);
        // Written so that a non-finite width fails the test.
        if (candidate.width() >= kMinimumPinchWidth && candidate.width() <= kMaximumPinchWidth
            && widgetGeometry(candidate))
            frame_ = candidate;
        break;
    }
    case State::ended:
        controlFrame_ = frame_;
        break;
    case State::cancelled:
        break;
    case State::possible:
    case State::failed:
        break;
    }
}

void PluginViewPlacement::onDoubleTapGesture(QSizeF bounds)
{
    touchesLocked = false;
    resetpluginView(bounds, 0);
}

void PluginViewPlacement::onTapGesture()
{
    touchesLocked = false;
    controlFrame_ = frame_;
}

void PluginViewPlacement::endGestures()
{
    lockAutoLayout_ = false;
    panOnView_ = false;
    pinchOnView_ = false;
    touchesLocked = false;
    controlFrame_ = frame_;
}

bool PluginViewPlacement::applyTo(QWidget* view) const
{
    const auto geometry = widgetGeometry(frame_);
    if (!view || !geometry)
        return false;
    view->setGeometry(*geometry);
    return true;
}
