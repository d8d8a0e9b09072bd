/*
 * Checks the font book both ways it is built. A book over the shared faces must resolve each face
 * to its embedded family and weight, as the matched font and the raw font actually loaded both
 * report. A book given a face file that cannot be loaded must log one error, draw that face's text
 * in another family, and log nothing more when that text is drawn.
 */
#include "src/interface/drawing/DrawingContext.h"
#include "src/interface/drawing/FontBook.h"
#include "tests/interface/RenderProbe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QRawFont>

using drawing::Font;
using drawing::FontBook;
using drawing::FontFace;

TEST(FontBook, EachFaceResolvesToItsEmbeddedFont)
{
    // A small image serves as the paint device the fonts are asked for.
    QImage device(10, 10, QImage::Format_RGBA64_Premultiplied);
    struct Case {
        FontFace face;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        {FontFace::helveticaNeue, "TeX Gyre Heros", false},
        {FontFace::helveticaNeueCondensedBold, "TeX Gyre Heros Cn", true},
        {FontFace::system, "TeX Gyre Heros", false},
    };
    // The system face is expected to resolve to the same regular family as helveticaNeue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FontBook& book = FontBook::shared();
        EXPECT_TRUE(book.isEmbedded(c.face));
        EXPECT_EQ(book.family(c.face), QString(c.family));
        const QFont font = book.font(Font{c.face, 8}, &device);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QString(c.family));
        EXPECT_EQ(info.bold(), c.bold);
        const QRawFont raw = QRawFont::fromFont(font);
        EXPECT_EQ(raw.familyName(), QString(c.family));
        // The style name shows that the bold weight comes from a face of its own, not from the
        // regular one.
        EXPECT_EQ(raw.styleName(), QString(c.bold ? "Bold" : "Regular"));
    }
}

TEST(FontBook, AMissingFaceIsLoggedOnceAndReplaced)
{
    orv::test::drainMainQueue(); // lines an earlier test of this process left queued are not this book's
    orv::test::PrintCapture capture;
    // Only the condensed bold entry names a file that does not exist; the other two reuse the
    // regular file.
    FontBook book({
        drawing::FaceSource{"HelveticaNeue", ":/orv/fonts/texgyreheros-regular.otf", QFont::Normal},
        drawing::FaceSource{"HelveticaNeue-CondensedBold", ":/orv/fonts/no-such-face.otf", QFont::Bold},
        drawing::FaceSource{"system font", ":/orv/fonts/texgyreheros-regular.otf", QFont::Normal},
    });
    EXPECT_FALSE(book.isEmbedded(FontFace::helveticaNeueCondensedBold));
    EXPECT_FALSE(book.family(FontFace::helveticaNeueCondensedBold).isEmpty());
    EXPECT_NE(book.family(FontFace::helveticaNeueCondensedBold), QString("TeX Gyre Heros Cn"));
    EXPECT_TRUE(book.isEmbedded(FontFace::helveticaNeue));
    // Logged lines reach the capture through the main queue, so it is drained before they are
    // read.
    orv::test::drainMainQueue();
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "FontBook::font(): ERROR: the font \"HelveticaNeue-CondensedBold\" could not be loaded "
                        "from :/orv/fonts/no-such-face.otf; drawing its text in \""
                            + book.family(FontFace::helveticaNeueCondensedBold).toStdString() + "\" instead.");

    // Text in the missing face is still drawn.
    const QImage image = orv::test::renderCanvas({60, 20}, 2, [&](drawing::DrawingContext& context) {
        // The canvas painter is wrapped in a context that looks fonts up in this book.
        drawing::DrawingContext withBook(context.painter(), &book);
        withBook.drawText("MBP", QRectF(0, 0, 60, 20), Font::helveticaNeueCondensedBold(10), {1, 1, 1, 1},
                          drawing::TextAlignment::left);
    });
    EXPECT_FALSE(orv::test::inkBounds(image, 2).isEmpty());
    // Drawing in the missing face again must not add a second error line.
    orv::test::drainMainQueue();
    EXPECT_EQ(capture.lines().size(), 1u);
}
