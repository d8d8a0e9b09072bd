#pragma once
// The editor's typefaces. The panel names two faces of one sans family, a regular and a condensed
// bold, plus the system font; we ship free stand-ins for them inside the library (Qt resources),
// so every machine draws the same letters. Sizes are in drawing units (points of the canvas being
// drawn), whatever the resolution of the device.

#include <QFont>
#include <QString>

#include <array>
#include <mutex>

class QPaintDevice;

namespace drawing {

enum class FontFace {
    helveticaNeue,              // "HelveticaNeue": the regular face
    helveticaNeueCondensedBold, // "HelveticaNeue-CondensedBold": the condensed bold face
    system,                     // the system font
};

struct Font {
    FontFace face = FontFace::system;
    double size = 12;

    static constexpr Font helveticaNeue(double size) { return {FontFace::helveticaNeue, size}; }
    static constexpr Font helveticaNeueCondensedBold(double size) { return {FontFace::helveticaNeueCondensedBold, size}; }
    static constexpr Font system(double size) { return {FontFace::system, size}; }
    // The platform's small system font size.
    static constexpr double smallSystemFontSize = 12;
};

// Where a face comes from: the embedded font file and the weight to ask for, and the line metrics
// (in em) that text boxes lay its lines out with. The panel's boxes were sized for faces with
// lines of 0.952 em above and 0.213 em below the baseline; the stand-ins run taller (1.15 and
// 0.28), which would push captions down and cut descenders at the boxes' edges. Zero: the face's
// own metrics.
struct FaceSource {
    QString name;         // the name the panel uses, for log lines
    QString resourcePath; // a Qt resource path such as ":/orv/fonts/texgyreheros-regular.otf"
    int weight = QFont::Normal;
    double lineAscent = 0;
    double lineDescent = 0;
};

// The height of a text line above and below its baseline, in drawing units.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
};

// Registers the embedded faces on first use and hands out fonts at sizes in drawing units.
// A face whose file cannot be loaded is reported once on the log and replaced by the system's
// general font: text is still drawn, and the host's process goes on.
class FontBook {
public:
    // The book of the embedded faces. [main thread]
    static FontBook& shared();
    // The faces in FontFace order. [main thread]
    explicit FontBook(std::array<FaceSource, 3> sources);

    // A font of `face` whose size is `size` units on `device` (at the device's logical resolution).
    // [main thread]
    QFont font(const Font& font, const QPaintDevice* device);
    // The line metrics text boxes use for `font`; zero when the face's own apply. [main thread]
    LineMetrics lineMetrics(const Font& font) const;
    // The family `face` resolved to (loading it if needed). [main thread]
    QString family(FontFace face);
    // Whether `face` comes from its embedded file (false: the fallback). [main thread]
    bool isEmbedded(FontFace face);

private:
    struct Resolved {
        bool done = false;
        bool embedded = false;
        QString family;
    };
    const Resolved& resolve(FontFace face);

    std::array<FaceSource, 3> sources_;
    std::array<Resolved, 3> resolved_;
};

} // namespace drawing
