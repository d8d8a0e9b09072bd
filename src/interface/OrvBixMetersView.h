#pragma once
// The editor's band meter view: five needle meters, one a band from left to right. The editor
// controller pushes every value into it on its meter timer; the view keeps them in its drawing
// object and redraws only when one really changes, so a steady meter costs no drawing. It handles
// no input and reads nothing from the audio unit. Main thread only.

#include "src/interface/OrvBixMetersViewBase.h"

#include <QWidget>

#include <cstdint>

class QPainter;

class OrvBixMetersView : public QWidget {
public:
    // [main thread]
    explicit OrvBixMetersView(QWidget* parent = nullptr); // [main thread]

    // The back-link to the editor controller, which owns the view; every store, null included,
    // also reaches the drawing object. [main thread]
    EditorControllerLink* viewController() const { return viewController_; }
    void setViewController(EditorControllerLink* controller);
    // The controller's audio unit; null without either. [main thread]
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit() const;

    // The drawing object, which holds every displayed value and colour. [main thread]
    OrvBixMetersViewBase& baseClass() { return baseClass_; }
    const OrvBixMetersViewBase& baseClass() const { return baseClass_; }

    // Asks for a redraw; the flag is ignored. [main thread]
    using QWidget::setFocus;
    void setFocus(bool focus);
    // Outline, hub and base line become the grey 1 - contrast (colorContrastInverted the grey
    // contrast); not clamped. Redraws. [main thread]
    void setContrast(double contrast);

    // Band b's two compression needles (first and second channel). Nothing happens when both equal
    // the shown values; a value that is not a number counts as equal to a shown one that is not a
    // number either, so a stuck NaN costs no redraw. [main thread]
    void setComprssionValues1(double value1, double value2);
    void setComprssionValues2(double value1, double value2);
    void setComprssionValues3(double value1, double value2);
    void setComprssionValues4(double value1, double value2);
    void setComprssionValues5(double value1, double value2);
    // The same for band 1 to 5 by number; any other band is ignored. [main thread]
    void setCompressionValues(std::int64_t band, double value1, double value2);
    // Band b's two output marks, with the same change rule. [main thread]
    void setPeakValues1(double value3, double value4);
    void setPeakValues2(double value3, double value4);
    void setPeakValues3(double value3, double value4);
    void setPeakValues4(double value3, double value4);
    void setPeakValues5(double value3, double value4);
    // The same for band 1 to 5 by number; any other band is ignored. [main thread]
    void setPeakValues(std::int64_t band, double value3, double value4);
    // Band `index`'s threshold line (1 to 5), redrawn whether or not it changed; any other index is
    // ignored. [main thread]
    void setThreshold(std::int64_t index, double value);

    // One drawing pass into `painter`, the view's bounds as the frame: nothing while the view is
    // hidden. [main thread]
    void draw(QPainter& painter);
    // Marks the whole view for redrawing, and counts the requests. [main thread]
    void setNeedsDisplay();
    // Marks only band 1 to 5's meter for redrawing (its clip rectangle, rounded outward to whole
    // pixels with one to spare), and counts the request: nothing of a meter lies outside it, and
    // the views under this see-through one repaint only there. [main thread]
    void setNeedsDisplay(int band);
    // The area setNeedsDisplay(band) marks, in view coordinates. [main thread]
    QRect meterArea(int band) const;
    int redrawRequests() const { return redrawRequests_; } // [main thread]

protected:
    // Draws the whole view, whatever part of it needs repainting. [main thread]
    void paintEvent(QPaintEvent* event) override;

private:
    // Stores the pair when it differs from the shown one, and then redraws.
    void setPair(int band, OrvBixMetersViewBase::Value first, OrvBixMetersViewBase::Value second,
                 double firstValue, double secondValue);

    EditorControllerLink* viewController_ = nullptr;
    OrvBixMetersViewBase baseClass_;
    int redrawRequests_ = 0;
};
