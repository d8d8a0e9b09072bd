#include "src/interface/InformationOverlay.h"

#include "src/common/Animator.h"
#include "src/interface/PluginViewPlacement.h"

#include "platform/uikit/UIViewAlpha.h"

#include <QLabel>
#include <QWidget>

InformationOverlay::InformationOverlay(QWidget* infoView, QLabel* infoMessage)
    : views_(std::make_shared<Views>(Views{infoView, infoMessage, {}, false, 1}))
{
}

double InformationOverlay::alpha() const { return platform::alpha(views_->infoView); }

void InformationOverlay::onAnimation(Views& views, float value)
{
    if (!views.infoView)
        return;
    platform::setAlpha(views.infoView, double(value));
    // The scale replaces any earlier one and works about the centre of the untransformed frame.
    if (!views.haveUntransformed) {
        views.untransformed = views.infoView->geometry();
        views.haveUntransformed = true;
    }
    views.scale = double(value);
    if (const auto geometry = widgetGeometry(scaledAboutCentre(QRectF(views.untransformed), views.scale)))
        views.infoView->setGeometry(*geometry);
}

void InformationOverlay::showInfo(const std::string& string)
{
    auto views = views_;
    if (views->infoMessage)
        views->infoMessage->setText(QString::fromStdString(string));
    if (views->infoView) {
        if (!views->haveUntransformed) {
            views->untransformed = views->infoView->geometry();
            views->haveUntransformed = true;
        }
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
