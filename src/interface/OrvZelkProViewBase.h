#pragma once
// The panel drawing model: the passive object behind the editor's control panel. The control
// surface owns one, writes its values, flags and colours, and asks it to draw; the model draws
// them on its fixed 512 x 384 panel canvas out of the symbol routines below, and keeps the hit-test
// paths and the scale of its last drawing pass for the surface's touch handling. It never changes
// a parameter and never talks to the audio unit. Main thread only.
//
// Drawing routines take the context to draw into as their first argument; each maps its own design
// canvas into `frame` (see ResizingBehavior) and leaves the context's state as it found it.

#include "src/interface/ResizingBehavior.h"
#include "src/interface/drawing/BezierPath.h"
#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/DrawingContext.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class EditorControllerLink;
class OrvZelkProView;
class Orv_Zelk_Pro_Extension_AudioUnit;

class OrvZelkProViewBase {
public:
    using ResizingBehavior = ::ResizingBehavior;
    // The mode of the panel's own pass, which records its scale in this model.
    using ResizingBehavior0 = ::ResizingBehavior;
    using Color = drawing::Color;
    using BezierPath = drawing::BezierPath;
    using DrawingContext = drawing::DrawingContext;

    OrvZelkProViewBase() = default;
    virtual ~OrvZelkProViewBase() = default;
    OrvZelkProViewBase(const OrvZelkProViewBase&) = delete;
    OrvZelkProViewBase& operator=(const OrvZelkProViewBase&) = delete;

    // --- Back-links (plain references; the model never clears them and nothing drawn reads them).
    // Neither is owned: the surface owns the model and the controller owns the surface.
    OrvZelkProView* mainView = nullptr;
    EditorControllerLink* viewController = nullptr;

    // The controller's audio unit; none while no controller is linked or it has made no unit yet.
    // Nothing drawn reads it. [main thread]
    std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit() const;

    // --- Colours.
    Color colorContrastInverted{1, 1, 1, 1};
    Color colorEmphasize{0.335, 0.439, 0.899, 1};
    Color colorContrast{0.78, 0.78, 0.78, 1};
    Color colorHotspots{0.678, 0.981, 0, 0.053};
    Color colorTransparent{0, 0, 0, 0};
    Color colorChannel1{0.76, 0.29, 0.29, 1};
    Color colorChannel2{0.234, 0.561, 0.172, 1};

    // --- The frequency axis: 440 points wide at valueScaling 0, canvasWidth at 1, shifted by
    // valueOffset x (440 - width).
    const double canvasWidth = 2048;
    const double eventsWidth = 440;
    const double valueScaling = 0;
    const double valueOffset = 0;

    // --- Values, 0 to 1 unless noted.
    double valueMeter1Gain = 0.5;
    double valueMeter2Gain = 0.5;
    double valueMeter3Gain = 0.5;
    double valueMeter4Gain = 0.5;
    double valueMeter5Gain = 0.5;
    double valueGain = 0.5; // the selected band's knobs
    double valueAttack = 0.1;
    double valueRelease = 0.5;
    double valueThreshold = 0.5;
    double valueRatio = 0.75;
    double valueMix = 1;
    double valueMode = 0; // stereo mode index 0 to 3
    const double valueFrequency0 = 0; // lower end of the crossover scale
    double valueFrequency1 = 0.1;     // crossover positions
    double valueFrequency2 = 0.3;
    double valueFrequency3 = 0.5;
    double valueFrequency4 = 0.7;
    const double valueFrequency5 = 1; // upper end of the crossover scale
    const double valueFrequencyReal0 = 0; // Hz captions of the band edges
    std::int64_t valueFrequencyReal1 = 2400;
    std::int64_t valueFrequencyReal2 = 7200;
    std::int64_t valueFrequencyReal3 = 12000;
    std::int64_t valueFrequencyReal4 = 16800;
    std::int64_t valueFrequencyReal5 = 24000;

    // --- Controls under the finger.
    bool isGainActive = false;
    bool isAttackActive = false;
    bool isReleaseActive = false;
    bool isThresholdActive = false;
    bool isRatioActive = false;
    bool isMixActive = false;
    bool isModeActive = false;
    bool isMacroActive = false;
    bool isMacro = false; // knob edits go to all five bands
    bool isHandle1Active = false;
    bool isHandle2Active = false;
    bool isHandle3Active = false;
    bool isHandle4Active = false;

    // --- Switches and bands.
    bool isBypassActive = false;
    bool isLimiterActive = false;
    bool isMetersActive = false;
    bool isFreqsActive = false;
    bool isAuditionActive = false;
    std::int64_t selected = 1; // band 1 to 5
    std::int64_t solo = 0;     // band 1 to 5, or 0 for none
    bool isProcessing1 = true;
    bool isProcessing2 = true;
    bool isProcessing3 = true;
    bool isProcessing4 = true;
    bool isProcessing5 = true;
    bool isSolo1 = false;
    bool isSolo2 = false;
    bool isSolo3 = false;
    bool isSolo4 = false;
    bool isSolo5 = false;
    QString displayInfoTextContent;
    bool isFrameVisible = true;

    // --- Hit-test paths, replaced by every panel drawing pass; empty (hitting nothing) before it.
    BezierPath hotspotFrequency1Path;
    BezierPath hotspotFrequency2Path;
    BezierPath hotspotFrequency3Path;
    BezierPath hotspotFrequency4Path;
    // The band boxes of the frequency display, in the display's own coordinates.
    BezierPath range1Path;
    BezierPath range2Path;
    BezierPath range3Path;
    BezierPath range4Path;
    BezierPath range5Path;
    BezierPath hotspotGainPath;
    BezierPath hotspotAttackPath;
    BezierPath hotspotReleasePath;
    BezierPath hotspotThresholdPath;
    BezierPath hotspotRatioPath;
    BezierPath hotspotMixPath;
    BezierPath hotspotModePath;
    BezierPath hotspotLabelCurrentPath;
    BezierPath hotspotMacroPath;
    BezierPath hotspotSelect1Path;
    BezierPath hotspotSelect2Path;
    BezierPath hotspotSelect3Path;
    BezierPath hotspotSelect4Path;
    BezierPath hotspotSelect5Path;
    BezierPath hotspotMeter1Path;
    BezierPath hotspotMeter2Path;
    BezierPath hotspotMeter3Path;
    BezierPath hotspotMeter4Path;
    BezierPath hotspotMeter5Path;
    BezierPath hotspotBypassPath;
    BezierPath hotspotLimiterPath;
    BezierPath hotspotMetersOnOffPath;
    BezierPath hotspotAuditionPath;
    BezierPath hotspotFrequencyOnOffPath;
    BezierPath hotspotCaption1Path;
    BezierPath hotspotCaption2Path;
    BezierPath hotspotSolo1Path;
    BezierPath hotspotSolo2Path;
    BezierPath hotspotSolo3Path;
    BezierPath hotspotSolo4Path;
    BezierPath hotspotSolo5Path;
    BezierPath hotspotActive1Path;
    BezierPath hotspotActive2Path;
    BezierPath hotspotActive3Path;
    BezierPath hotspotActive4Path;
    BezierPath hotspotActive5Path;

    // --- The mapping of the last panel pass: view points per panel point, and where the panel's
    // origin lies in the view. Touch handling maps a view point p to (p - viewOffset) / viewScale.
    QSizeF viewScale{1, 1};
    QPointF viewOffset{0, 0};

    // The horizontal drawing scale, which the surface multiplies its drag distances by. [main thread]
    float getScalingFactor() const { return static_cast<float>(viewScale.width()); }

    // --- The panel.

    // The panel's design canvas, in panel points.
    static constexpr QRectF panelCanvas{0, 0, 512, 384};
    // Where the crossover display's canvas lies in the panel: range1Path to range5Path are tested
    // against a panel point moved by minus this.
    static constexpr QPointF frequencyDisplayOrigin{26, 47};
    // The line under the titles that names the kind of processor.
    static constexpr const char* panelSubtitle = "FIVE BAND COMPANDER";

    // Draws the whole panel into `frame` and leaves behind what touch handling needs: viewScale and
    // viewOffset of this pass and all 45 hit-test paths. A frame without area (or with a non-finite
    // number) draws nothing and changes nothing. [main thread]
    virtual void drawMain(DrawingContext& context, QRectF frame = panelCanvas,
                          ResizingBehavior0 resizing = ResizingBehavior0::aspectFit);
    // Draws nothing: stores the 36 fixed touch areas of the knobs, switches, selectors, badges, gain
    // arcs, titles and band name, in panel points whatever the frame. [main thread]
    virtual void drawHotspotsSymbol(DrawingContext& context, QRectF frame = panelCanvas,
                                    ResizingBehavior resizing = ResizingBehavior::aspectFit);

    // Where crossover handle 1 to 4 stands inside the crossover display, from the crossover values as
    // they are now. [main thread]
    std::array<double, 4> handlePositions() const;
    // The mode button's text for a mode number: truncated toward zero, 0 to 3 name the four channel
    // modes and anything else (a non-finite number too) reads "stereo/dual". [any thread]
    static QString modeLabel(double valueMode);
    // The name of band 1 to 5 ("LP" to "HP"); the empty text for any other number. [any thread]
    static QString bandName(std::int64_t band);

    // --- Symbol routines. Each draws its design canvas (the default frame) into `frame`.

    // A unipolar rotary knob (110 x 110): value arc from the track's left end to the pointer. [main thread]
    virtual void drawSymbolKnobUni(DrawingContext& context, QRectF frame = {0, 0, 110, 110},
                                   ResizingBehavior resizing = ResizingBehavior::aspectFit, bool isActive = false,
                                   bool isEmphasized = false, double valueKnob = 0,
                                   const QString& labelKnob = QStringLiteral("knob"));
    // The crossover display (460 x 176); stores the five band boxes in range1Path to range5Path. [main thread]
    virtual void drawFrequencySymbol(DrawingContext& context, QRectF frame = {0, 0, 460, 176},
                                     ResizingBehavior resizing = ResizingBehavior::aspectFit);
    // A band selector (92 x 22) with its solo and active badges. [main thread]
    virtual void drawSymbolSelctor(DrawingContext& context, QRectF frame = {0, 0, 92, 22},
                                   ResizingBehavior resizing = ResizingBehavior::aspectFit, bool isSelected = false,
                                   const QString& labelSelector = QStringLiteral("Band"), bool isProcessing = false,
                                   bool isSolo = false);
    // A bipolar rotary knob (110 x 110): value arc from the top to the pointer. [main thread]
    virtual void drawSymbolKnobBiDi(DrawingContext& context, QRectF frame = {0, 0, 110, 110},
                                    ResizingBehavior resizing = ResizingBehavior::aspectFit, bool isActive = false,
                                    bool isEmphasized = false, double valueKnob = 0,
                                    const QString& labelKnob = QStringLiteral("knob"));
    // An on/off switch (50 x 18). [main thread]
    virtual void drawSymbolButton(DrawingContext& context, QRectF frame = {0, 0, 50, 18},
                                  ResizingBehavior resizing = ResizingBehavior::aspectFit, bool isActive = false,
                                  const QString& labelButton = QStringLiteral("button"));
    // The mode button (50 x 18). [main thread]
    virtual void drawSymbolButton2(DrawingContext& context, QRectF frame = {0, 0, 50, 18},
                                   ResizingBehavior resizing = ResizingBehavior::aspectFit,
                                   const QString& labelButton = QStringLiteral("button"));
    // A crossover handle marker (16 x 16). [main thread]
    virtual void drawSymbolMarker(DrawingContext& context, QRectF frame = {0, 0, 16, 16},
                                  ResizingBehavior resizing = ResizingBehavior::aspectFit);
    // The macro bracket (280 x 19). [main thread]
    virtual void drawSymbolMacro(DrawingContext& context, QRectF frame = {0, 0, 280, 19},
                                 ResizingBehavior resizing = ResizingBehavior::aspectFit, bool isOptionOn = true);

    // The text of a knob's value: v x 100 rounded to a whole number, halves away from zero. A value
    // that is not finite, or too large for a whole number, has no text (""). [any thread]
    static QString knobValueText(double valueKnob);

protected:
    // The prologue of every routine: saves the state, maps `canvas` into `frame` and moves the
    // context so that canvas points land there. The caller draws, then restores the state.
    static void beginCanvas(DrawingContext& context, const QRectF& canvas, const QRectF& frame,
                            ResizingBehavior resizing);

    // How one routine draws a symbol inside its own canvas. `drawSymbol` receives the frame to pass
    // on, (0, 0, width of r, height of r), to be drawn with `stretch`; whatever it draws outside r is
    // clipped away. [main thread]
    using SymbolDrawing = std::function<void(const QRectF& frame)>;
    // Positioned form: r is given relative to `position`, and the whole is scaled by `scale` about
    // that point (held controls grow about their anchor).
    static void placeSymbol(DrawingContext& context, QPointF position, double scale, const QRectF& r,
                            const SymbolDrawing& drawSymbol);
    // Direct form: r is given in the caller's canvas.
    static void placeSymbol(DrawingContext& context, const QRectF& r, const SymbolDrawing& drawSymbol);

private:
    // What a panel pass derives once, before drawing anything.
    struct PanelPass {
        Color accentFrame, accentArcs, contrastMuted;
        std::array<double, 4> handlePositions;
    };
    void drawFrameArcsAndSwitches(DrawingContext& context, const PanelPass& pass);
    void drawKnobSection(DrawingContext& context, const PanelPass& pass);
    void drawBandRow(DrawingContext& context);
    void drawFrequencyBoxTitlesAndHandles(DrawingContext& context, const PanelPass& pass);

    enum class ValueArc { fromTrackStart, fromTop };
    void drawKnob(DrawingContext& context, QRectF frame, ResizingBehavior resizing, bool isActive, bool isEmphasized,
                  double valueKnob, const QString& labelKnob, ValueArc valueArc, QRectF valueTextBox);
};
