#pragma once
// The graphics context the drawing routines draw into: a thin layer on QPainter that keeps the
// platform's drawing rules, so the routines can be written as the panel's design describes them:
//  - strokes use the path's own cap, join and miter limit (butt, miter, 10 unless the path says
//    otherwise), never QPen's defaults;
//  - every clip intersects the current one; clips only ever shrink until the state is restored;
//  - the line dash is part of the saved state, in canvas units, and a dash of length 0 still
//    draws its caps (a row of dots with round caps);
//  - text is laid out in boxes (TextAlignment, word wrapping, sizes in canvas units);
//  - a translate, scale, rotate or clip with a non-finite number leaves everything drawn until
//    the matching restore undrawn, instead of handing NaN to the painter;
//  - a long stroke may be cut into bands of device rows (strokeInRowBands) so that Qt fills it on
//    the painting thread, with the pixels of one stroke.

#include "src/interface/drawing/BezierPath.h"
#include "src/interface/drawing/Color.h"
#include "src/interface/drawing/FontBook.h"

#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace drawing {

enum class TextAlignment { left, center, right };

class DrawingContext {
public:
    // Draws through `painter` (an inactive painter draws nothing and is asked for nothing, so Qt
    // has nothing to warn of); turns on antialiasing, as the platform always draws antialiased.
    // `fonts` defaults to the embedded faces. [main thread]
    explicit DrawingContext(QPainter& painter, FontBook* fonts = nullptr);
    // Restores any state still saved, so the painter is left as it was given.
    ~DrawingContext();
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    // Graphics state: transform, clip, line dash. A restore without a save is ignored; with a painter
    // that is not painting, neither asks anything of the painter. [main thread]
    void saveGState();
    void restoreGState();
    int savedStateCount() const { return static_cast<int>(states_.size()) - 1; }

    // Each changes the current coordinate system, as on the platform; a positive rotation turns
    // clockwise on screen. [main thread]
    void translateBy(double tx, double ty);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    // Intersects the clip with `rect` (current coordinates). [main thread]
    void clip(const QRectF& rect);
    // Dash lengths and phase in current units; no lengths means solid lines. [main thread]
    void setLineDash(double phase, std::vector<double> lengths);
    // The start of every drawing routine: saves the state and maps the routine's design `canvas`
    // onto `mapped` (where the canvas lands, in current coordinates), so that the routine draws in
    // canvas units. The routine ends with restoreGState(). [main thread]
    void beginCanvas(const QRectF& canvas, const QRectF& mapped);

    // Paint `path` (non-zero winding fill; stroke with the path's line attributes and the current
    // dash). [main thread]
    void fill(const BezierPath& path, const Color& color);
    void stroke(const BezierPath& path, const Color& color);
    // stroke(), with the same pixels, cut into bands of device rows each clipped to whole pixels.
    // Qt's raster engine hands the filling of a shape to a pool of threads once the rows it fills
    // hold more than about 96 spans, and for a thin line the hand-off costs many times the filling;
    // a clip limits the rows filled but not the spans counted in each, so the band height follows
    // the spans a row of the line makes (its slope from first to last point). Stroked whole when
    // that gains nothing or would change pixels: a low line, one of many thousand pixels, a device
    // that lies more than a whole-pixel shift away from the painter's world (a band could not be
    // clipped exactly), or one straight slanted piece without round ends. [main thread]
    void strokeInRowBands(const BezierPath& path, const Color& color);

    // The text-box rule of every caption: the text is laid out for the box's width (wrapping at
    // words, and inside a word that is wider than the box), its block height h measured, and it is
    // drawn in (x, y + (height - h) / 2, width, h), clipped to the box. "\n" starts a new line.
    // [main thread]
    void drawText(const QString& text, const QRectF& box, const Font& font, const Color& color,
                  TextAlignment alignment);
    // The height of `text` laid out as drawText lays it out for a box `width` units wide.
    // [main thread]
    double textHeight(const QString& text, double width, const Font& font);

    // Told of every text that drawText draws, with its box mapped to device coordinates; lets
    // tests and tools read what was written where. [main thread]
    using TextObserver = std::function<void(const QString& text, const QRectF& deviceBox)>;
    void setTextObserver(TextObserver observer) { textObserver_ = std::move(observer); }

    // Whether drawing is on (no non-finite transform or clip in the current state). [main thread]
    bool isDrawing() const;
    QPainter& painter() { return painter_; }
    FontBook& fonts() { return *fonts_; }

    // The whole device pixels that antialiased drawing inside `area` (device coordinates) may
    // tint: rounded outward, and one more on every side, for the edge that cuts a pixel. Empty
    // when a coordinate is not finite. What a view marks for redrawing. [any thread]
    static QRect pixelsTouched(const QRectF& area);

private:
    struct State {
        bool suppressed = false;
        bool painterSaved = false; // whether the save that made this state saved the painter's too
        double dashPhase = 0;
        std::vector<double> dashLengths;
    };
    State& state() { return states_.back(); }
    // strokeInRowBands() of one upright straight line with butt ends, in pieces of the line.
    void strokeUprightInPieces(const BezierPath& path, const Color& color);
    bool accept(std::initializer_list<double> numbers);

    QPainter& painter_;
    FontBook* fonts_;
    std::vector<State> states_;
    TextObserver textObserver_;
};

} // namespace drawing
