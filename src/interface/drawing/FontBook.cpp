#include "src/interface/drawing/FontBook.h"

#include "src/common/Logging.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <QStringList>

#include <cmath>

// Qt's resource initialiser must be named outside any namespace. The resources live in a static
// library, so this reference is also what keeps the linker from dropping them.
static void initialiseEmbeddedFonts()
{
    Q_INIT_RESOURCE(orv_fonts);
}

namespace drawing {

FontBook& FontBook::shared()
{
    static FontBook book({
        FaceSource{"HelveticaNeue", ":/orv/fonts/texgyreheros-regular.otf", QFont::Normal, 0.952, 0.213},
        FaceSource{"HelveticaNeue-CondensedBold", ":/orv/fonts/texgyreheroscn-bold.otf", QFont::Bold, 0.952, 0.213},
        FaceSource{"system font", ":/orv/fonts/texgyreheros-regular.otf", QFont::Normal, 0.952, 0.213},
    });
    return book;
}

FontBook::FontBook(std::array<FaceSource, 3> sources) : sources_(std::move(sources))
{
    static std::once_flag resourcesRegistered;
    std::call_once(resourcesRegistered, initialiseEmbeddedFonts);
}

const FontBook::Resolved& FontBook::resolve(FontFace face)
{
    const auto index = static_cast<std::size_t>(face);
    Resolved& resolved = resolved_[index];
    if (resolved.done)
        return resolved;
    resolved.done = true;
    const FaceSource& source = sources_[index];
    // Faces that share a file (the regular face stands in for the system font too) load it once.
    for (std::size_t other = 0; other < sources_.size(); ++other)
        if (other != index && resolved_[other].done && resolved_[other].embedded
            && sources_[other].resourcePath == source.resourcePath) {
            resolved = resolved_[other];
            return resolved;
        }
    const int id = QFontDatabase::addApplicationFont(source.resourcePath);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        resolved.embedded = true;
        resolved.family = families.first();
        return resolved;
    }
    resolved.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    safeprint("FontBook::font(): ERROR: the font \"" + source.name.toStdString() + "\" could not be loaded from "
              + source.resourcePath.toStdString() + "; drawing its text in \"" + resolved.family.toStdString()
              + "\" instead.");
    return resolved;
}

QFont FontBook::font(const Font& font, const QPaintDevice* device)
{
    const Resolved& resolved = resolve(font.face);
    QFont result(resolved.family);
    result.setWeight(static_cast<QFont::Weight>(sources_[static_cast<std::size_t>(font.face)].weight));
    result.setStyleStrategy(QFont::PreferAntialias);
    result.setHintingPreference(QFont::PreferNoHinting);
    // QFont sizes are in typographic points, which the device turns into pixels at its own
    // resolution; asking for size x 72 / dpi points gives `size` device units.
    const double dpi = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72.0;
    const double size = std::isfinite(font.size) && font.size > 0 ? font.size : 1.0;
    result.setPointSizeF(size * 72.0 / dpi);
    return result;
}

LineMetrics FontBook::lineMetrics(const Font& font) const
{
    const FaceSource& source = sources_[static_cast<std::size_t>(font.face)];
    if (!(source.lineAscent > 0) || !(source.lineDescent >= 0) || !std::isfinite(font.size) || font.size <= 0)
        return {};
    return {source.lineAscent * font.size, source.lineDescent * font.size};
}

QString FontBook::family(FontFace face)
{
    return resolve(face).family;
}

bool FontBook::isEmbedded(FontFace face)
{
    return resolve(face).embedded;
}

} // namespace drawing
