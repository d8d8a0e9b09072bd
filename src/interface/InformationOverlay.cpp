#include "src/interface/InformationOverlay.h"

#include "src/common/Animator.h"
#include "src/interface/PluginViewPlacement.h"

#include "platform/uikit/UIViewAlpha.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

InformationOverlay::InformationOverlay(QWidget* infoView, QLabel* infoMessage)
    : views_(std::make_shared<Views>(Views{infoView, infoMessage, {}, {}, {}, false, 1}))
{
}

void InformationOverlay::keepUntransformed(Views& views)
{
    if (views.haveUntransformed)
        return;
    views.haveUntransformed = true;
    if (views.infoView)
        views.untransformed = views.infoView->geometry();
    if (views.infoMessage) {
        views.untransformedMessage = views.infoMessage->geometry();
        views.untransformedFont = views.infoMessage->font();
    }
}

void InformationOverlay::scaleMessage(Views& views)
{
    if (!views.infoMessage)
        return;
    const double scale = views.scale;
    const QRectF frame(views.untransformedMessage);
    if (const auto geometry = widgetGeometry(
            QRectF(frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale)))
        views.infoMessage->setGeometry(*geometry);
    // A font has no size of 0: at (nearly) nothing the view itself has no area left to show it.
    QFont font = views.untransformedFont;
    if (const double points = font.pointSizeF(); points > 0) {
        if (points * scale > 0.01)
            font.setPointSizeF(points * scale);
    } else if (const int pixels = font.pixelSize(); pixels > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * scale))));
    }
    views.infoMessage->setFont(font);
}

double InformationOverlay::alpha() const { return platform::alpha(views_->infoView); }

void InformationOverlay::onAnimation(Views& views, float value)
{
    if (!views.infoView)
        return;
    platform::setAlpha(views.infoView, double(value));
    // The scale replaces any earlier one and works about the centre of the untransformed frame;
    // the label inside scales about the view's origin, so it keeps its place in the view.
    keepUntransformed(views);
    views.scale = double(value);
    if (const auto geometry = widgetGeometry(scaledAboutCentre(QRectF(views.untransformed), views.scale)))
        views.infoView->setGeometry(*geometry);
    scaleMessage(views);
}

void InformationOverlay::showInfo(const std::string& string)
{
    auto views = views_;
    if (views->infoMessage)
        views->infoMessage->setText(QString::fromStdString(string));
    keepUntransformed(*views);
    if (views->infoView) {
        views->infoView->setHidden(false);
        platform::setAlpha(views->infoView, 0);
    }
    // While the run goes on its timer holds it; when the run ends or its timer is invalidated it
    // goes, with what its handlers hold. Handlers that held the run itself would keep it for ever.
    auto run = std::make_shared<Animator>(float(platform::alpha(views->infoView)), 1.0f, kShowFrames, kInterval,
                                          EnumEasing::EASING_easeOutExpo);
    run->onAnimation = [views](Animator&, float value) { onAnimation(*views, value); };
    run->onFinished = [views](Animator&, float) { startHide(views); };
    run->start();
}

void InformationOverlay::hideInfo() { startHide(views_); }

void InformationOverlay::startHide(const std::shared_ptr<Views>& views)
{
    auto run = std::make_shared<Animator>(float(platform::alpha(views->infoView)), 0.0f, kHideFrames, kInterval,
                                          EnumEasing::EASING_easeInExpo);
    run->onAnimation = [views](Animator&, float value) { onAnimation(*views, value); };
    run->onFinished = [views](Animator&, float) {
        if (views->infoView)
            views->infoView->setHidden(true);
        if (views->infoMessage)
            views->infoMessage->setText(QString());
    };
    run->start();
}
