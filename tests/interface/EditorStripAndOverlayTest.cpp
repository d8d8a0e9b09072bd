// The editor as a host shows it: the spectrum strip over the crossover display's band boxes, the
// information overlay while it grows, and the two stored texts of the dialogs. Both pixel tests
// write what they looked at under build/screenshots.

// The unit's header first: it names a member `slots`, which Qt's headers define as a keyword.
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvZelkProView.h"
#include "tests/common/ManualTimers.h"
#include "tests/interface/EditorControllerFixture.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

using orv::test::EditorController;

namespace {

// Pixels whose colours differ by more than `threshold` (of 255) in some channel.
bool differs(QRgb a, QRgb b, int threshold)
{
    return std::abs(qRed(a) - qRed(b)) > threshold || std::abs(qGreen(a) - qGreen(b)) > threshold
           || std::abs(qBlue(a) - qBlue(b)) > threshold || std::abs(qAlpha(a) - qAlpha(b)) > threshold;
}

// The pixels (as a bounding box and a count) where `a` and `b` differ.
struct Difference {
    QRect bounds;
    int count = 0;
};
Difference difference(const QImage& a, const QImage& b, int threshold = 3)
{
    Difference found;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (differs(first.pixel(x, y), second.pixel(x, y), threshold)) {
                found.bounds |= QRect(x, y, 1, 1);
                ++found.count;
            }
    return found;
}

void save(const QImage& image, const QString& name)
{
    QDir().mkpath(ORV_BUILD_DIR "/screenshots");
    EXPECT_TRUE(image.save(ORV_BUILD_DIR "/screenshots/" + name)) << name.toStdString();
}

} // namespace

TEST_F(EditorController, TheQuestionAndImportReasonsAreStoredTextsThatBuildNothing)
{
    EXPECT_EQ(controller->reasonForQuestion(), "");
    EXPECT_EQ(controller->reasonForImport(), "");
    controller->reasonForQuestion() = "load preset";
    controller->reasonForImport() = "import";
    // Neither the editor's view nor its timer came into being for them.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->timer(), nullptr);
    EXPECT_EQ(controller->mainView(), nullptr);

    // Building the editor afterwards keeps what was stored.
    controller->view();
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(controller->reasonForQuestion(), "load preset");
    EXPECT_EQ(controller->reasonForImport(), "import");
    runMainQueue();
}

// A soloed band's spectrum lines, at two editor sizes (one of them at a scale that is not a whole
// number), lie inside that band's box of the crossover display: the box edges stand at
// 36 + 440 f on the panel (f the crossover positions, 0 and 1 at the ends), rows 121 to 185. What
// the strip draws is found as the difference between the plug-in view with and without it.
TEST_F(EditorController, ASoloedBandsSpectrumLiesInsideItsBoxAtEverySize)
{
    makeBoundEditor();
    auto& c = *controller;
    const auto unit = c.audioUnit();
    unit->setParameter(4, 1.0f); // the crossover display, and with it the strip, on
    runMainQueue();
    ASSERT_FALSE(c.spectro()->isHidden());

    const QSize sizes[] = {{1024, 768}, {700, 525}};
    const int bands[] = {0, 1, 3, 5}; // 0: no solo, every bin across the whole axis
    for (const QSize& size : sizes) {
        c.view()->resize(size);
        c.view()->show();
        runMainQueue();
        for (int band : bands) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", band " << band);
            if (band != 0)
                c.mainView()->solo(band);
            runMainQueue();
            ASSERT_EQ(c.mainView()->getSolo(), band);

            const QImage withStrip = c.pluginView()->grab().toImage();
            c.spectro()->setHidden(true);
            const QImage withoutStrip = c.pluginView()->grab().toImage();
            c.spectro()->setHidden(false);
            if (band == 0 || band == 3)
                save(withStrip, QString("editor_strip_%1x%2_solo%3.png").arg(size.width()).arg(size.height()).arg(band));

            // The panel's own mapping, as its last pass drew it, from panel units to the plug-in view.
            const auto& panel = c.mainView()->baseClass();
            const QPointF origin = QPointF(c.mainView()->pos()) + panel.viewOffset;
            const double scale = panel.viewScale.width();
            ASSERT_DOUBLE_EQ(panel.viewScale.height(), scale);
            const double edges[] = {0, unit->getParameter(5), unit->getParameter(6), unit->getParameter(7),
                                    unit->getParameter(8), 1};
            const double left = band == 0 ? 0 : edges[band - 1];
            const double right = band == 0 ? 1 : edges[band];
            const QRectF box(origin.x() + scale * (36 + 440 * left), origin.y() + scale * 121,
                             scale * 440 * (right - left), scale * 64);

            // A line stands 2 strip units wide about its bin's position; an antialiased edge and the
            // strip's place in whole pixels add a pixel.
            const double stripScale = c.spectro()->width() / 512.0;
            const double slack = stripScale + 1;
            const Difference strip = difference(withStrip, withoutStrip);
            ASSERT_GT(strip.count, 0);
            EXPECT_GE(strip.bounds.left(), box.left() - slack);
            EXPECT_LE(strip.bounds.right() + 1, box.right() + slack);
            EXPECT_GE(strip.bounds.top(), box.top() - 1);
            EXPECT_LE(strip.bounds.bottom() + 1, box.bottom() + 1);
            // And the band is covered: its lines reach into both ends of the box.
            EXPECT_LE(strip.bounds.left(), box.left() + 0.25 * box.width());
            EXPECT_GE(strip.bounds.right() + 1, box.right() - 0.25 * box.width());

            if (band != 0)
                c.mainView()->unsolo(band);
        }
    }
    runMainQueue(); // the unit's lines for the last solo
}

// The overlay grows from its centre with its label: at three steps of the show the message stands
// whole in the middle of the overlay, its width the step's share of the width it has at full size.
TEST_F(EditorController, TheOverlaysMessageIsCentredAndWholeAtEveryStepOfTheShow)
{
    orv::test::ManualTimers timers;
    auto& c = *controller;
    c.view()->resize(1024, 768);
    c.view()->show();
    runMainQueue();
    QWidget* overlay = c.infoView();
    QLabel* message = c.infoMessage();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(message, nullptr);
    const QRectF fullFrame(overlay->geometry());
    const QString text = "Preset saved";
    // The width of the message at full size, from the label's own font.
    const double fullTextWidth = QFontMetricsF(message->font()).horizontalAdvance(text);
    ASSERT_GT(fullTextWidth, 40);

    c.showInfo(text.toStdString());
    struct Step {
        int step;
        double value; // 1 - 2^(-10 step / 320)
    };
    const Step steps[] = {{32, 0.5}, {96, 0.875}, {319, 1 - std::exp2(-319.0 / 32)}};
    int ticked = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << s.step);
        timers.tick(s.step + 1 - ticked); // tick k + 1 applies step k
        ticked = s.step + 1;

        // The overlay itself: the step's share of its frame, about the same centre.
        const QRectF frame(overlay->geometry());
        EXPECT_NEAR(frame.width(), s.value * fullFrame.width(), 1);
        EXPECT_NEAR(frame.center().x(), fullFrame.center().x(), 1);
        EXPECT_NEAR(frame.center().y(), fullFrame.center().y(), 1);

        // Its message: what the overlay shows beyond its own background.
        const QImage shown = overlay->grab().toImage();
        save(shown, QString("editor_overlay_step%1.png").arg(s.step));
        save(c.view()->grab().toImage(), QString("editor_overlay_step%1_whole.png").arg(s.step));
        const QImage background = [&] {
            QImage plain(shown.size(), shown.format());
            plain.fill(shown.pixel(0, 0));
            return plain;
        }();
        const Difference ink = difference(shown, background, 40);
        ASSERT_GT(ink.count, 0);
        const QRectF inkBox(ink.bounds);
        // Whole: it touches no edge of the overlay (a clipped text would run into one).
        EXPECT_GT(inkBox.left(), 0);
        EXPECT_GT(inkBox.top(), 0);
        EXPECT_LT(inkBox.right(), frame.width());
        EXPECT_LT(inkBox.bottom(), frame.height());
        // Centred, and scaled with the overlay.
        EXPECT_NEAR(inkBox.center().x(), frame.width() / 2, 2);
        EXPECT_NEAR(inkBox.center().y(), frame.height() / 2, 2 + 0.1 * frame.height());
        EXPECT_NEAR(inkBox.width(), s.value * fullTextWidth, 0.1 * s.value * fullTextWidth + 2);
    }
}
