#pragma once
// The editor's spectrum strip: a view that hands every drawing pass, the link to the editor
// controller, the contrast grey and a reset of the display memory to its drawing object. The
// controller asks it to redraw while the crossover display is on. Main thread only.

#include "src/interface/AnalysisStripViewBase.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

class SpectroView : public QWidget {
public:
    // [main thread]
    explicit SpectroView(QWidget* parent = nullptr); // [main thread]

    // The back-link to the editor controller, which owns the view; every store, null included,
    // also reaches the drawing object. [main thread]
    EditorControllerLink* viewController() const { return viewController_; }
    void setViewController(EditorControllerLink* controller);
    // The controller's audio unit; null without either. [main thread]
    Orv_Zelk_Pro_Extension_AudioUnit* audioUnit() const;
    // Where the drawing learns the soloed band (1 to 5, 0 for none) in place of the controller's
    // answer. [main thread]
    void setSoloBand(std::function<std::int64_t()> soloBand);

    // The drawing object. [main thread]
    SpectroViewBase& baseClass() { return baseClass_; }
    const SpectroViewBase& baseClass() const { return baseClass_; }

    // The lines become the grey 1 - contrast (at their alpha); not clamped. Redraws. [main thread]
    void setContrast(double contrast);
    // Forgets every bin's level, then redraws. [main thread]
    void reset();

    // One drawing pass into `painter`, the view's bounds as the frame. [main thread]
    void draw(QPainter& painter);
    // Marks the rows of the view that the strip covers for redrawing, and counts the requests: the
    // views under this see-through one repaint only there. [main thread]
    void setNeedsDisplay();
    // The area setNeedsDisplay() marks, in view coordinates: the view's width by the strip's rows,
    // rounded outward to whole pixels with one to spare. [main thread]
    QRect stripArea() const;
    int redrawRequests() const { return redrawRequests_; } // [main thread]

protected:
    // Draws the whole view, whatever part of it needs repainting. [main thread]
    void paintEvent(QPaintEvent* event) override;

private:
    EditorControllerLink* viewController_ = nullptr;
    SpectroViewBase baseClass_;
    int redrawRequests_ = 0;
};
