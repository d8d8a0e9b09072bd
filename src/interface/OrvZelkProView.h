#pragma once
// The editor's control surface: the panel the user plays with. It draws nothing itself; its
// drawing model (`baseClass`) holds every value, colour and hit-test path and draws the panel.
// The surface has three jobs:
//  - mirror: put every parameter value the editor controller hands it into the drawing model,
//    and keep band selection, solo and the panel colours;
//  - edit: turn a touch or a left-button mouse gesture into parameter addresses and values and
//    report them to its delegate (the editor controller);
//  - draw: hand its bounds to the drawing model.
//
// The surface owns its drawing model. The model's `mainView`, and the surface's `viewController`
// and `delegate`, are plain back-links: the controller owns the surface, never the other way.
// Main thread only.

#include "src/interface/OrvZelkProViewBase.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class EditorControllerLink;
class OrvZelkProViewDelegate;
class Orv_Zelk_Pro_Extension_AudioUnit;
class QPainter;
class QRegion;
class QTouchEvent;

class OrvZelkProView : public QWidget {
    Q_OBJECT

public:
    // The band-active flags as they were when a solo began, put back when it ends.
    class SavedProcessingState {
    public:
        SavedProcessingState() = default;
        bool isProcessing1 = true;
        bool isProcessing2 = true;
        bool isProcessing3 = true;
        bool isProcessing4 = true;
        bool isProcessing5 = true;
    };

    // The control events the surface sends, with the platform's values.
    enum ControlEvent : int {
        touchDown = 1,
        touchUpInside = 64,
        touchUpOutside = 128,
        touchCancel = 256,
        valueChanged = 4096,
    };

    explicit OrvZelkProView(QWidget* parent = nullptr); // [main thread]
    ~OrvZelkProView() override; // [main thread]

    // --- Links. Neither is owned; the controller owns this view.
    EditorControllerLink* viewController() const { return viewController_; } // [main thread]
    // Also sets the drawing model's controller, every time. [main thread]
    void setViewController(EditorControllerLink* controller);
    OrvZelkProViewDelegate* delegate() const { return delegate_; } // [main thread]
    void setDelegate(OrvZelkProViewDelegate* delegate) { delegate_ = delegate; } // [main thread]
    // The controller's audio unit; none without a controller. [main thread]
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit() const;
    // The drawing model, owned by this view for its whole life. [main thread]
    OrvZelkProViewBase& baseClass() { return *baseClass_; }
    const OrvZelkProViewBase& baseClass() const { return *baseClass_; } // [main thread]

    // Draws the whole panel fitted into the bounds, unless the view is hidden, and so records the
    // mapping that touches are read with. [main thread]
    void draw(drawing::DrawingContext& context);
    // How many times a paint event has drawn the panel rather than copying what it kept; tests
    // read it. [main thread]
    int panelPasses() const { return panelPasses_; }

    // --- Updates from the controller. Values that are not finite are ignored: the old value stays.
    using QWidget::setFocus;
    void setFocus(bool focus); // only redraws [main thread]
    // Contrast grey 1 - c, inverted grey c. [main thread]
    void setContrast(double contrast);
    // Contrast grey c, inverted grey 1 - c. [main thread]
    void setContrastInverted(double contrast);
    // The emphasis colour, always opaque. [main thread]
    void setMainColor(double r, double g, double b);
    // One component of the emphasis colour; the other two stay. [main thread]
    void setMainColorR(double value);
    void setMainColorG(double value); // [main thread]
    void setMainColorB(double value); // [main thread]
    // Band `index`'s gain arc (1 to 5; any other index does nothing, not even a redraw). [main thread]
    void setGain(std::int64_t index, double value);
    // Mirrors one unit parameter into the panel and logs it (the address table is in the .cpp). [main thread]
    void setParameter(std::int64_t address, float value);
    // Shows band `index` and reports it through view option 10000 + index; the controller answers
    // with the band's parameters from inside the call. [main thread]
    void select(std::int64_t index);
    std::int64_t getSelected() const; // [main thread]
    // The soloed band, 0 for none. [main thread]
    std::int64_t getSolo() const;
    // Solos band `index` (options 10000 + index, then 20000 + index with 1.0). [main thread]
    void solo(std::int64_t index);
    // Ends the solo, putting back the band-active flags of its start (options 10000 + index, then
    // 20000 + index with 0.0). [main thread]
    void unsolo(std::int64_t index);
    // Shows the solo the unit plays as the touch on the band's badge left the panel: band
    // `index`'s badge on, then solo(index). Any other number ends a solo the panel shows: that
    // band's badge off, then unsolo(). A view built again reads the solo back this way. [main thread]
    void showSolo(std::int64_t index);
    // Keeps the band-active flags while no band is soloed. [main thread]
    void saveProcessingState();
    // Puts the kept flags back while a band is soloed. [main thread]
    void restoreProcessingState();
    const SavedProcessingState& savedState() const { return savedState_; } // [main thread]

    // --- Hit testing, in panel canvas units.
    // Names the control under `location` (or "") and prints the name as one line. [main thread]
    void setHotspotMode(QPointF location);
    static bool hitTest(QPointF location, const drawing::BezierPath& path); // [main thread]
    // The path holds (location - offset). [main thread]
    static bool hitTest(QPointF location, double offsetX, double offsetY, const drawing::BezierPath& path);

    // --- The touch phases, with points in view coordinates. Qt's left-button mouse events and
    // touch events both arrive here; tests may call them directly.
    void touchesBegan(QPointF viewPoint); // [main thread]
    virtual void touchesMoved(QPointF viewPoint); // [main thread]
    // The release point is the drag's last step. [main thread]
    void touchesEnded(QPointF viewPoint);
    void touchesCancelled(); // [main thread]

    // The state of the touch in progress.
    const QString& hotspotMode() const { return hotspotMode_; } // [main thread]
    QPointF startLocation() const { return startLocation_; } // [main thread]
    double savedValue() const { return savedValue_; } // [main thread]
    double scaler() const { return scaler_; } // [main thread]

    // The canvas point under a view point, by the mapping of the last drawing pass. [main thread]
    QPointF canvasPoint(QPointF viewPoint) const;

signals:
    // One control event (a ControlEvent value), as the platform's control would send it.
    void controlEvent(int event);

protected:
    // Asks for a redraw; a burst of requests gives one paint, which draws the panel anew. An
    // override must call this one. [main thread]
    virtual void setNeedsDisplay();
    // Sends `event` through controlEvent. [main thread]
    void sendActions(ControlEvent event);

    // Qt's entries. [main thread]
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Which input device owns the gesture in progress: only one at a time.
    enum class Gesture { none, mouse, touch };

    bool handleTouchEvent(QTouchEvent* event);
    void touchDownEffect();
    void dragStep(int handle, double value);
    void clearHeldFlag();
    void sendParameter(std::int64_t address, double value);
    void sendOption(std::int64_t address, double value);
    // The delegate's frequency for `index` as whole Hz, or none when the answer has no such value.
    std::optional<std::int64_t> wantFrequency(std::int64_t index);

    SavedProcessingState savedState_;
    EditorControllerLink* viewController_ = nullptr;
    OrvZelkProViewDelegate* delegate_ = nullptr;
    std::unique_ptr<OrvZelkProViewBase> baseClass_;
    QString hotspotMode_;
    QPointF startLocation_{0, 0};
    [[maybe_unused]] double startValue_ = 0; // part of the surface's saved state; nothing reads it yet
    double scaler_ = 1; // drag sensitivity; nothing changes it
    double savedValue_ = 0;
    [[maybe_unused]] std::int64_t lastIndex_ = 0; // as startValue_

    // Paints `region` from the kept panel when nothing under it or in it changed since it was
    // drawn; otherwise draws the panel in place and keeps the result. Returns false when the paint
    // goes to a device whose pixels cannot be read; then the caller draws in place.
    bool paintKeptPanel(QPainter& painter, const QRegion& region);

    // The views that lie over the panel repaint it, and what lies under it, on every tick of
    // their timer. The panel is see-through and its text is blended with what lies under it, so
    // an image of the panel alone would not compose to the same pixels: kept instead are the
    // device pixels under the panel before its last pass (`keptBackdrop_`) and after it
    // (`keptPanel_`), at the place `keptPixels_` of a device mapped by `keptMapping_`. Where the
    // backdrop is unchanged, the pixels after a pass are the same again, and are copied.
    QImage keptBackdrop_;
    QImage keptPanel_;
    QRect keptPixels_;
    QTransform keptMapping_;
    bool keptPanelIsCurrent_ = false;
    int panelPasses_ = 0;

    Gesture gesture_ = Gesture::none;
    int touchPointId_ = -1;
};
