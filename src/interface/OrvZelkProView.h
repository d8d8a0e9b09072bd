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

#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class AudioUnitViewController;
class OrvZelkProViewDelegate;
class Orv_Zelk_Pro_Extension_AudioUnit;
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

    // [main thread]
    explicit OrvZelkProView(QWidget* parent = nullptr);
    ~OrvZelkProView() override;

    // --- Links. Neither is owned; setting the controller also sets the drawing model's. [main thread]
    AudioUnitViewController* viewController() const { return viewController_; }
    void setViewController(AudioUnitViewController* controller);
    OrvZelkProViewDelegate* delegate() const { return delegate_; }
    void setDelegate(OrvZelkProViewDelegate* delegate) { delegate_ = delegate; }
    // The controller's audio unit; none without a controller. [main thread]
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit() const;
    // The drawing model, owned by this view for its whole life. [main thread]
    OrvZelkProViewBase& baseClass() { return *baseClass_; }
    const OrvZelkProViewBase& baseClass() const { return *baseClass_; }

    // --- Drawing. Draws the whole panel fitted into the bounds (unless the view is hidden) and so
    // records the mapping that touches are read with. [main thread]
    void draw(drawing::DrawingContext& context);

    // --- Updates from the controller. Values that are not finite are ignored: the old value stays.
    // [main thread] for all of them.
    using QWidget::setFocus;
    void setFocus(bool focus); // only redraws
    void setContrast(double contrast); // grey 1 - c, inverted grey c
    void setContrastInverted(double contrast); // grey c, inverted grey 1 - c
    void setMainColor(double r, double g, double b);
    void setMainColorR(double value);
    void setMainColorG(double value);
    void setMainColorB(double value);
    // Band `index`'s gain arc (1 to 5; any other index does nothing).
    void setGain(std::int64_t index, double value);
    // Mirrors one unit parameter into the panel and logs it (see the address table in the .cpp).
    void setParameter(std::int64_t address, float value);
    // Band selection and solo; each reports the band through view options 10000 + b (and 20000 + b).
    void select(std::int64_t index);
    std::int64_t getSelected() const;
    std::int64_t getSolo() const;
    void solo(std::int64_t index);
    void unsolo(std::int64_t index);
    void saveProcessingState();
    void restoreProcessingState();
    const SavedProcessingState& savedState() const { return savedState_; }

    // --- Hit testing, in panel canvas units: names the control under `location` (or "") and
    // prints the name as one line. [main thread]
    void setHotspotMode(QPointF location);
    static bool hitTest(QPointF location, const drawing::BezierPath& path);
    static bool hitTest(QPointF location, double offsetX, double offsetY, const drawing::BezierPath& path);

    // --- The touch phases, with points in view coordinates. Qt's left-button mouse events and
    // touch events both arrive here; tests may call them directly. [main thread]
    void touchesBegan(QPointF viewPoint);
    virtual void touchesMoved(QPointF viewPoint);
    void touchesEnded(QPointF viewPoint);
    void touchesCancelled();

    // The state of the touch in progress. [main thread]
    const QString& hotspotMode() const { return hotspotMode_; }
    QPointF startLocation() const { return startLocation_; }
    double savedValue() const { return savedValue_; }
    double scaler() const { return scaler_; }

    // The canvas point under a view point, by the mapping of the last drawing pass. [main thread]
    QPointF canvasPoint(QPointF viewPoint) const;

signals:
    // One control event (a ControlEvent value), as the platform's control would send it.
    void controlEvent(int event);

protected:
    // Asks for a redraw; a burst of requests gives one paint. [main thread]
    virtual void setNeedsDisplay();
    // Sends `event` through controlEvent. [main thread]
    void sendActions(ControlEvent event);

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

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
    AudioUnitViewController* viewController_ = nullptr;
    OrvZelkProViewDelegate* delegate_ = nullptr;
    std::unique_ptr<OrvZelkProViewBase> baseClass_;
    QString hotspotMode_;
    QPointF startLocation_{0, 0};
    [[maybe_unused]] double startValue_ = 0; // part of the surface's saved state; nothing reads it yet
    double scaler_ = 1; // drag sensitivity; nothing changes it
    double savedValue_ = 0;
    [[maybe_unused]] std::int64_t lastIndex_ = 0; // as startValue_

    Gesture gesture_ = Gesture::none;
    int touchPointId_ = -1;
};
