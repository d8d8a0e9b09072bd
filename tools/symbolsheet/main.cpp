// Renders every symbol of the panel drawing model in each of its states to one PNG sheet, so the
// drawing can be checked by eye. Runs headless.
//
//   symbolsheet <out.png> [scale]      scale: device pixels per canvas point, default 3
//
// Beside the sheet it writes the whole panel in a few states, one PNG each, named after the sheet:
// <out>-panel-rest.png, <out>-panel-held.png, <out>-panel-macro.png, <out>-panel-solo3.png.

#include "platform/foundation/DispatchQueue.h"
#include "src/interface/OrvZelkProViewBase.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

using drawing::DrawingContext;
using Draw = std::function<void(OrvZelkProViewBase&, DrawingContext&, QRectF)>;

// One symbol drawing on the sheet: its caption, its canvas size in canvas points, the call that
// draws it, and an optional setUp applied to a fresh model before drawing.
struct Cell {
    QString caption;
    QSizeF canvas;
    Draw draw;
    std::function<void(OrvZelkProViewBase&)> setUp = nullptr;
};

struct Row {
    QString title;
    std::vector<Cell> cells;
};

// Every cell is drawn stretched to fill its whole canvas rectangle.
constexpr auto stretch = ResizingBehavior::stretch;

// The panel as the surface leaves it in a few situations worth looking at.
struct PanelState {
    QString name;
    QString caption;
    std::function<void(OrvZelkProViewBase&)> setUp;
};

// Used twice: the cells of the "whole panel" row, and the separate panel files, where name becomes
// the suffix of the file name.
std::vector<PanelState> panelStates()
{
    return {
        {"rest", "at rest", [](OrvZelkProViewBase&) {}},
        {"held", "band 2 selected, gain knob and handle 2 held",
         [](OrvZelkProViewBase& m) {
             // Only the fields the drawing reads are set; everything else keeps the model's
             // defaults.
             m.selected = 2;
             m.isGainActive = true;
             m.valueGain = 0.8;
             m.isHandle2Active = true;
             m.valueFrequency2 = 0.35;
         }},
        {"macro", "macro mode, mode mid-side/link, switches on",
         [](OrvZelkProViewBase& m) {
             m.isMacro = true;
             m.valueMode = 3;
             m.isBypassActive = m.isLimiterActive = m.isMetersActive = m.isFreqsActive = m.isAuditionActive = true;
         }},
        {"solo3", "band 3 soloed",
         [](OrvZelkProViewBase& m) {
             m.solo = 3;
             m.selected = 3;
             m.isSolo3 = true;
             m.isProcessing1 = m.isProcessing2 = m.isProcessing4 = m.isProcessing5 = false;
             m.valueMeter3Gain = 0.9;
         }},
    };
}

// Draws the panel alone into an image of the panel canvas x scale.
bool writePanel(const PanelState& state, double scale, const QString& path)
{
    // The 512 x 384 panel canvas times the scale, rounded up; at scale 1.5 the image is 768 x 576.
    QImage image(static_cast<int>(std::ceil(512 * scale)), static_cast<int>(std::ceil(384 * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // The same dark grey as the sheet's background.
    image.fill(QColor::fromRgbF(0.16f, 0.16f, 0.17f));
    {
        // The painter lives in this inner block so painting has ended before the image is saved.
        QPainter painter(&image);
        DrawingContext context(painter);
        OrvZelkProViewBase model;
        state.setUp(model);
        // The painter is not scaled here; drawMain is handed the whole image rectangle and fills
        // it.
        model.drawMain(context, QRectF(0, 0, image.width(), image.height()));
    }
    return image.save(path, "PNG");
}

std::vector<Row> sheetRows()
{
    // Each lambda captures its loop variables by value, so the cells can still be drawn after
    // sheetRows returns.
    std::vector<Row> rows;

    Row buttons{"switch, mode button, macro", {}};
    for (bool on : {false, true})
        buttons.cells.push_back({on ? "switch on" : "switch off", {50, 18}, [on](auto& m, auto& c, QRectF f) {
                                     m.drawSymbolButton(c, f, stretch, on, "BYPASS");
                                 }});
    buttons.cells.push_back({"long caption wraps", {50, 18}, [](auto& m, auto& c, QRectF f) {
                                 m.drawSymbolButton(c, f, stretch, false, "A CAPTION FAR TOO LONG FOR ITS BOX");
                             }});
    for (const char* mode : {"stereo/dual", "mid-side/link"})
        buttons.cells.push_back({mode, {50, 18}, [mode](auto& m, auto& c, QRectF f) {
                                     m.drawSymbolButton2(c, f, stretch, mode);
                                 }});
    for (bool on : {true, false})
        buttons.cells.push_back({on ? "macro on" : "macro off", {280, 19}, [on](auto& m, auto& c, QRectF f) {
                                     m.drawSymbolMacro(c, f, stretch, on);
                                 }});
    rows.push_back(buttons);

    for (bool bipolar : {false, true}) {
        Row knobs{bipolar ? "bipolar knob" : "unipolar knob", {}};
        // The bipolar values straddle the centre 0.5, and the unipolar ones include both ends.
        const std::vector<double> values = bipolar ? std::vector<double>{0, 0.4, 0.5, 0.6, 1}
                                                   : std::vector<double>{0, 0.125, 0.5, 1};
        for (double value : values)
            knobs.cells.push_back({QString("value %1").arg(value), {110, 110}, [=](auto& m, auto& c, QRectF f) {
                                       if (bipolar)
                                           m.drawSymbolKnobBiDi(c, f, stretch, false, false, value, "gain");
                                       else
                                           m.drawSymbolKnobUni(c, f, stretch, false, false, value, "attack");
                                   }});
        knobs.cells.push_back({"touched, halo", {110, 110}, [=](auto& m, auto& c, QRectF f) {
                                   if (bipolar)
                                       m.drawSymbolKnobBiDi(c, f, stretch, true, true, 0.75, "gain");
                                   else
                                       m.drawSymbolKnobUni(c, f, stretch, true, true, 0.75, "mix");
                               }});
        // Passes NaN so the sheet shows how each knob is drawn for a value that is no number.
        knobs.cells.push_back({"not a number", {110, 110}, [=](auto& m, auto& c, QRectF f) {
                                   const double nan = std::numeric_limits<double>::quiet_NaN();
                                   if (bipolar)
                                       m.drawSymbolKnobBiDi(c, f, stretch, false, false, nan, "gain");
                                   else
                                       m.drawSymbolKnobUni(c, f, stretch, false, false, nan, "ratio");
                               }});
        rows.push_back(knobs);
    }

    Row selectors{"band selector (selected, processing, solo)", {}};
    // The three low bits of flags give every combination of selected, processing and solo; for
    // example, flags 5 yields the caption "sel - solo".
    for (int flags = 0; flags < 8; ++flags) {
        const bool isSelected = flags & 1, isProcessing = flags & 2, isSolo = flags & 4;
        selectors.cells.push_back({QString("%1 %2 %3").arg(isSelected ? "sel" : "-", isProcessing ? "act" : "-",
                                                           isSolo ? "solo" : "-"),
                                   {92, 22}, [=](auto& m, auto& c, QRectF f) {
                                       m.drawSymbolSelctor(c, f, stretch, isSelected, "MBP", isProcessing, isSolo);
                                   }});
    }
    rows.push_back(selectors);

    Row display{"crossover display and handle marker", {}};
    display.cells.push_back({"marker", {16, 16}, [](auto& m, auto& c, QRectF f) { m.drawSymbolMarker(c, f, stretch); }});
    display.cells.push_back({"defaults", {460, 176}, [](auto& m, auto& c, QRectF f) {
                                 m.drawFrequencySymbol(c, f, stretch);
                             }});
    // This cell is the only one outside the panel row that uses setUp, to change the model before
    // drawFrequencySymbol runs.
    display.cells.push_back({"band 3 selected, band 2 off, handle 2 held", {460, 176},
                             [](auto& m, auto& c, QRectF f) { m.drawFrequencySymbol(c, f, stretch); },
                             [](OrvZelkProViewBase& m) {
                                 m.selected = 3;
                                 m.isProcessing2 = false;
                                 m.isHandle2Active = true;
                             }});
    rows.push_back(display);

    Row panel{"whole panel", {}};
    // Each panel state becomes one 512 x 384 cell, with its setUp applied to that cell's model.
    for (const PanelState& state : panelStates())
        panel.cells.push_back({state.caption, {512, 384},
                               [](auto& m, auto& c, QRectF f) { m.drawMain(c, f); }, state.setUp});
    rows.push_back(panel);
    return rows;
}


} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QT_QPA_PLATFORM is set above before QGuiApplication is built, without overriding a value
    // already in the environment, because the application picks its platform when it is
    // constructed.
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [scale]\n", argv[0]);
        // A missing output path exits with 2, the same code as a bad scale.
        return 2;
    }
    // atof yields 0 for text that is not a number, which the range check below then rejects.
    const double scale = argc > 2 ? std::atof(argv[2]) : 3.0;
    // Written as a negation so that NaN, for which every comparison is false, is also rejected.
    if (!(scale > 0 && scale <= 16)) {
        std::fprintf(stderr, "scale must lie between 0 and 16\n");
        return 2;
    }

    const std::vector<Row> rows = sheetRows();
    // All layout values are in canvas points; the painter's scale turns them into pixels later.
    constexpr double gap = 14, captionHeight = 12, titleHeight = 16, maxRowWidth = 1100;
    // First pass: where every cell goes, in canvas points.
    struct Placed {
        const Cell* cell;
        QRectF rect;
    };
    // Holds pointers into rows, which is const and outlives every use of placed.
    std::vector<Placed> placed;
    std::vector<std::pair<QString, QPointF>> titles;
    double y = gap, sheetWidth = 0;
    for (const Row& row : rows) {
        titles.push_back({row.title, QPointF(gap, y)});
        y += titleHeight;
        double x = gap, rowHeight = 0;
        for (const Cell& cell : row.cells) {
            // Wraps to a new line when the cell would pass maxRowWidth, but never before the first
            // cell of a line. For the panel row: the first cell ends at 540, the second at 1066,
            // and the third would reach 1592, so it wraps.
            if (x > gap && x + cell.canvas.width() > maxRowWidth) {
                x = gap;
                // Moves down by the tallest cell of the line just finished, plus room for captions
                // and the gap.
                y += rowHeight + captionHeight + gap;
                rowHeight = 0;
            }
            placed.push_back({&cell, QRectF(QPointF(x, y), cell.canvas)});
            x += cell.canvas.width() + gap;
            rowHeight = std::max(rowHeight, cell.canvas.height());
            // x already includes the gap after the cell, so the right margin equals gap.
            sheetWidth = std::max(sheetWidth, x);
        }
        y += rowHeight + captionHeight + gap;
    }

    // The sheet's pixel size is its size in points times the scale, rounded up.
    QImage sheet(static_cast<int>(std::ceil(sheetWidth * scale)), static_cast<int>(std::ceil(y * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor::fromRgbF(0.16f, 0.16f, 0.17f));
    {
        QPainter painter(&sheet);
        // Scaling the painter lets every cell rectangle and font stay in canvas points.
        painter.scale(scale, scale);
        DrawingContext context(painter);
        const drawing::Color captionColor = drawing::Color::grey(0.6);
        for (const auto& [title, origin] : titles)
            context.drawText(title, QRectF(origin, QSizeF(600, titleHeight)), drawing::Font::helveticaNeue(9),
                             drawing::Color::grey(0.9), drawing::TextAlignment::left);
        for (const Placed& item : placed) {
            // A fresh model for each cell, so one cell's setUp never carries over to the next.
            OrvZelkProViewBase model;
            if (item.cell->setUp)
                item.cell->setUp(model);
            // A faint frame shows the symbol's canvas.
            drawing::BezierPath outline = drawing::BezierPath::rect(item.rect);
            outline.lineWidth = 0.25;
            context.stroke(outline, drawing::Color::grey(1, 0.12));
            item.cell->draw(model, context, item.rect);
            // The caption sits 2 points below the cell, at least 80 points wide and 9 tall, inside
            // the 12 points reserved for captions.
            context.drawText(item.cell->caption,
                             QRectF(item.rect.left(), item.rect.bottom() + 2, std::max(item.rect.width(), 80.0), 9),
                             drawing::Font::helveticaNeue(6), captionColor, drawing::TextAlignment::left);
        }
    }
    platform::MainQueue::drain(); // log lines, if a face was missing
    const QString sheetPath = QString::fromLocal8Bit(argv[1]);
    if (!sheet.save(sheetPath, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d\n", argv[1], sheet.width(), sheet.height());

    // Strips a ".png" suffix in any letter case, so "out.PNG" gives "out-panel-rest.png"; any
    // other path is used whole as the stem.
    const QString stem = sheetPath.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? sheetPath.chopped(4)
                                                                                           : sheetPath;
    for (const PanelState& state : panelStates()) {
        const QString path = stem + QStringLiteral("-panel-") + state.name + QStringLiteral(".png");
        // The first panel that fails to save ends the program with 1, after the sheet has already
        // been written.
        if (!writePanel(state, scale, path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
