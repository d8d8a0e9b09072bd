#pragma once
// A short message over the editor: showInfo() puts the text in the label and lets the overlay grow
// and fade in from nothing over 320 frames; the moment that ends, hideInfo() lets it shrink and
// fade out over 120 frames from wherever it is, then hides it and empties the label. Opacity and
// size always move together; the size about the overlay's centre, as a view transform would.
//
// Each run is one Animator of the support library, on its own timer (every 0.009 s); runs may
// overlap, each writing on its own ticks. Main thread only.

#include <QPointer>
#include <QRect>

#include <memory>
#include <string>

class QLabel;
class QWidget;

class InformationOverlay {
public:
    static constexpr int kShowFrames = 320;
    static constexpr int kHideFrames = 120;
    static constexpr float kInterval = 0.009f;

    // `infoView` is the overlay, `infoMessage` its label; the overlay's geometry at the first show
    // is the untransformed frame its scale applies to. [main thread]
    InformationOverlay(QWidget* infoView, QLabel* infoMessage);

    // [main thread]
    void showInfo(const std::string& string);
    // [main thread]
    void hideInfo();

    // The overlay's alpha and its scale transform (1 = identity). [main thread]
    double alpha() const;
    double scale() const { return views_->scale; }

private:
    struct Views {
        QPointer<QWidget> infoView;
        QPointer<QLabel> infoMessage;
        QRect untransformed;
        bool haveUntransformed = false;
        double scale = 1;
    };
    // Tick of both runs: alpha and scale become the value.
    static void onAnimation(Views& views, float value);
    // The hide run; the handlers hold the views, never the overlay object.
    static void startHide(const std::shared_ptr<Views>& views);

    std::shared_ptr<Views> views_;
};
