/*
 * Keeps alpha in a QGraphicsOpacityEffect on the widget, made on first set and reused; without
 * one, reading gives 1.
 */
#include "platform/uikit/UIViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

void setAlpha(QWidget* view, double alpha)
{
    if (!view || std::isnan(alpha))
        return;
    // Another kind of graphics effect already on the view is replaced by the new opacity effect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(alpha, 0.0, 1.0));
}

double alpha(const QWidget* view)
{
    const auto* effect = view ? qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

} // namespace platform
