#pragma once
// A short message over the editor: showInfo() puts the text in the label and lets the overlay grow
// and fade in from nothing over 320 frames; the moment that ends, hideInfo() lets it shrink and
// fade out over 120 frames from wherever it is, then hides it and empties the label. Opacity and
// size always move together; the size about the overlay's centre, and the label with it (its
// frame and its font), as a view transform would scale everything the view shows.
//
// Each run is one Animator of the support library, on its own timer (every 0.009 s); runs may
// overlap, each writing on its own ticks. Main thread only.

#include <QFont>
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

    // `infoView` is the overlay, `infoMessage` its label; the overlay's geometry, the label's and
    // the label's font at the first show are the untransformed ones its scale applies to.
    // [main thread]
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
        QRect untransformedMessage;
        QFont untransformedFont;
        bool haveUntransformed = false;
        double scale = 1;
    };
    // Keeps the frames and the font the scale applies to, the first time it is needed.
    static void keepUntransformed(Views& views);
    // The label's frame and font at `scale` of their untransformed ones.
    static void scaleMessage(Views& views);
    // Tick of both runs: alpha and scale become the value.
    static void onAnimation(Views& views, float value);
    // The hide run; the handlers hold the views, never the overlay object.
    static void startHide(const std::shared_ptr<Views>& views);

    std::shared_ptr<Views> views_;
};
