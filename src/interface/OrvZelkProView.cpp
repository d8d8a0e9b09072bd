#include "src/interface/OrvZelkProView.h"

#include "src/interface/EditorControllerLink.h"
#include "src/common/DecimalText.h"
#include "src/interface/OrvZelkProViewBands.h"
#include "src/interface/OrvZelkProViewDelegate.h"

#include "platform/foundation/Print.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace orv_zelk_pro_view;

namespace {

// Switches and badges are on only at exactly 1.0.
bool flag(float value) { return value == 1.0f; }

} // namespace

OrvZelkProView::OrvZelkProView(QWidget* parent) : QWidget(parent), baseClass_(std::make_unique<OrvZelkProViewBase>())
{
    baseClass_->mainView = this;
    setAttribute(Qt::WA_AcceptTouchEvents);
}

OrvZelkProView::~OrvZelkProView() = default;

void OrvZelkProView::setViewController(EditorControllerLink* controller)
{
    viewController_ = controller;
    baseClass_->viewController = controller;
}

std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> OrvZelkProView::audioUnit() const
{
    if (viewController_ == nullptr)
        return nullptr;
    return viewController_->audioUnit();
}

void OrvZelkProView::draw(drawing::DrawingContext& context)
{
    if (isHidden())
        return;
    baseClass_->drawMain(context, QRectF(rect()), ResizingBehavior::aspectFit);
}

void OrvZelkProView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (isHidden() || paintKeptPanel(painter, event->region()))
        return;
    // The dirty rectangle is not used: a pass draws the whole panel.
    ++panelPasses_;
    drawing::DrawingContext context(painter);
    draw(context);
}

namespace {

// Row by row, so that no image is allocated on a tick: a fresh image of the view's size costs the
// page faults of a few megabytes each time.
bool samePixels(const QImage& a, QPoint atA, const QImage& b, QPoint atB, QSize size)
{
    const std::size_t bytes = std::size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        if (std::memcmp(a.constScanLine(atA.y() + y) + atA.x() * 4, b.constScanLine(atB.y() + y) + atB.x() * 4, bytes)
            != 0)
            return false;
    return true;
}

void copyPixels(const QImage& from, QPoint at, QImage& to, QSize size)
{
    const std::size_t bytes = std::size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(at.y() + y) + at.x() * 4, bytes);
}

} // namespace

bool OrvZelkProView::paintKeptPanel(QPainter& painter, const QRegion& region)
{
    // Only an image target of four bytes a pixel (the raster backing store, a grab) is read back,
    // and only a mapping by a scale and a whole-pixel shift puts view rectangles on whole device
    // pixels.
    QPaintEngine* const engine = painter.paintEngine();
    QPaintDevice* const target = engine != nullptr ? engine->paintDevice() : nullptr;
    if (target == nullptr || target->devType() != QInternal::Image)
        return false;
    const QImage& device = *static_cast<const QImage*>(target);
    const QTransform mapping = painter.deviceTransform();
    if (device.depth() != 32 || mapping.type() > QTransform::TxScale || mapping.dx() != std::round(mapping.dx())
        || mapping.dy() != std::round(mapping.dy()))
        return false;
    const QRect pixels = mapping.mapRect(QRectF(region.boundingRect())).toAlignedRect() & device.rect();
    if (pixels.isEmpty())
        return true;

    // Rectangle by rectangle of the region: between the rectangles of a region of several (the
    // meters and the spectrum strip repaint only their own areas) the device still holds the whole
    // composition, not what lies under the panel.
    std::vector<QRect> parts;
    for (const QRect& rect : region)
        if (const QRect part = mapping.mapRect(QRectF(rect)).toAlignedRect() & device.rect(); !part.isEmpty())
            parts.push_back(part);
    const bool isKept = keptPanelIsCurrent_ && mapping == keptMapping_ && keptBackdrop_.format() == device.format()
        && std::all_of(parts.begin(), parts.end(), [&](const QRect& part) {
               return keptPixels_.contains(part)
                   && samePixels(device, part.topLeft(), keptBackdrop_, part.topLeft() - keptPixels_.topLeft(),
                                 part.size());
           });
    if (isKept) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QTransform toView = mapping.inverted();
        // In bands of rows: Qt hands the blending of more than about 96 rows to a pool of threads,
        // which costs more than the copy.
        constexpr int rowsABand = 64;
        for (const QRect& part : parts)
            for (int row = part.top(); row <= part.bottom(); row += rowsABand) {
                const QRect band(part.left(), row, part.width(), std::min(rowsABand, part.bottom() + 1 - row));
                painter.drawImage(toView.mapRect(QRectF(band)), keptPanel_,
                                  QRectF(QPointF(band.topLeft() - keptPixels_.topLeft()), band.size()));
            }
        painter.restore();
        return true;
    }

    if (keptBackdrop_.size() != pixels.size() || keptBackdrop_.format() != device.format()) {
        keptBackdrop_ = QImage(pixels.size(), device.format());
        keptPanel_ = QImage(pixels.size(), device.format());
    }
    copyPixels(device, pixels.topLeft(), keptBackdrop_, pixels.size());
    ++panelPasses_;
    {
        drawing::DrawingContext context(painter);
        draw(context);
    }
    copyPixels(device, pixels.topLeft(), keptPanel_, pixels.size());
    keptPixels_ = pixels;
    keptMapping_ = mapping;
    // Drawn only inside the region: kept pixels between its rectangles would be stale.
    keptPanelIsCurrent_ = region.rectCount() == 1;
    return true;
}

void OrvZelkProView::setNeedsDisplay()
{
    keptPanelIsCurrent_ = false;
    update();
}

void OrvZelkProView::showEvent(QShowEvent* event)
{
    keptPanelIsCurrent_ = false;
    QWidget::showEvent(event);
}

void OrvZelkProView::resizeEvent(QResizeEvent* event)
{
    keptPanelIsCurrent_ = false;
    QWidget::resizeEvent(event);
}

void OrvZelkProView::sendActions(ControlEvent event) { emit controlEvent(event); }

void OrvZelkProView::sendParameter(std::int64_t address, double value)
{
    if (delegate_ != nullptr)
        delegate_->onOrvZelkProViewParameter(address, static_cast<float>(value));
}

void OrvZelkProView::sendOption(std::int64_t address, double value)
{
    if (delegate_ != nullptr)
        delegate_->onOrvZelkProViewOption(address, static_cast<float>(value));
}

// --- Colours -------------------------------------------------------------------------------------

void OrvZelkProView::setFocus(bool) { setNeedsDisplay(); }

void OrvZelkProView::setContrast(double contrast)
{
    if (!std::isfinite(contrast))
        return;
    baseClass_->colorContrast = drawing::Color::grey(1 - contrast);
    baseClass_->colorContrastInverted = drawing::Color::grey(contrast);
    setNeedsDisplay();
}

void OrvZelkProView::setContrastInverted(double contrast)
{
    if (!std::isfinite(contrast))
        return;
    baseClass_->colorContrast = drawing::Color::grey(contrast);
    baseClass_->colorContrastInverted = drawing::Color::grey(1 - contrast);
    setNeedsDisplay();
}

void OrvZelkProView::setMainColor(double r, double g, double b)
{
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        return;
    baseClass_->colorEmphasize = {r, g, b, 1};
    setNeedsDisplay();
}

void OrvZelkProView::setMainColorR(double value)
{
    const drawing::Color& old = baseClass_->colorEmphasize;
    setMainColor(value, old.green, old.blue);
}

void OrvZelkProView::setMainColorG(double value)
{
    const drawing::Color& old = baseClass_->colorEmphasize;
    setMainColor(old.red, value, old.blue);
}

void OrvZelkProView::setMainColorB(double value)
{
    const drawing::Color& old = baseClass_->colorEmphasize;
    setMainColor(old.red, old.green, value);
}

// --- The parameter mirror ------------------------------------------------------------------------

void OrvZelkProView::setGain(std::int64_t index, double value)
{
    if (!isBand(index) || !std::isfinite(value))
        return;
    baseClass_.get()->*meterGain[index - 1] = value;
    setNeedsDisplay();
}

std::optional<std::int64_t> OrvZelkProView::wantFrequency(std::int64_t index)
{
    if (delegate_ == nullptr)
        return std::nullopt;
    const double hertz = std::trunc(static_cast<double>(delegate_->onWantFrequency(index)));
    // Only a finite answer inside the whole-number range has a caption; anything else keeps the
    // caption shown.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(hertz) || hertz >= limit || hertz < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(hertz);
}

// Addresses 0 to 17 are the panel's globals; 1000 b + k (b = 1 to 5, k = 1 to 7) band b's
// attack, release, threshold, ratio, gain, mix and mode. The knobs show the selected band only;
// the threshold of every band is passed on for its meter mark, and the gain of another band for
// its arc. Anything else is only logged.
void OrvZelkProView::setParameter(std::int64_t address, float v)
{
    OrvZelkProViewBase& m = *baseClass_;
    const double value = v;
    // A value that is not a number would clear flags and poison the drawing: the old value stays.
    if (std::isfinite(v)) {
        if (address >= 0 && address <= 17) {
            switch (address) {
            case 0: m.isBypassActive = flag(v); break;
            case 1: m.isAuditionActive = flag(v); break;
            case 2: m.isLimiterActive = flag(v); break;
            case 3: m.isMetersActive = flag(v); break;
            case 4:
                m.isFreqsActive = flag(v);
                sendOption(4, v);
                break;
            case 5:
            case 6:
            case 7:
            case 8: {
                const std::int64_t crossover = address - 4;
                m.*frequency[crossover - 1] = value;
                if (const auto hertz = wantFrequency(crossover))
                    m.*frequencyReal[crossover - 1] = *hertz;
                if (crossover == 4) {
                    if (const auto top = wantFrequency(5))
                        m.valueFrequencyReal5 = *top;
                }
                break;
            }
            case 14: setContrastInverted(value); break;
            case 15: setMainColorR(value); break;
            case 16: setMainColorG(value); break;
            case 17: setMainColorB(value); break;
            default: m.*processing[address - 9] = flag(v); break; // 9 to 13
            }
        } else if (const auto band = bandParameter(address)) {
            const bool isSelected = band->band == m.selected;
            switch (band->kind) {
            case 1:
                if (isSelected)
                    m.valueAttack = value;
                break;
            case 2:
                if (isSelected)
                    m.valueRelease = value;
                break;
            case 3:
                if (isSelected)
                    m.valueThreshold = value;
                sendOption(address, v);
                break;
            case 4:
                if (isSelected)
                    m.valueRatio = value;
                break;
            case 5:
                if (isSelected) {
                    m.valueGain = value;
                    m.*meterGain[band->band - 1] = m.valueGain;
                } else {
                    sendOption(address, v);
                }
                break;
            case 6:
                if (isSelected)
                    m.valueMix = value;
                break;
            case 7:
                if (isSelected)
                    m.valueMode = value;
                break;
            }
        }
    }
    platform::print("editor received parameter : address: " + std::to_string(address)
                    + ", value: " + shortestDecimalText(v));
    setNeedsDisplay();
}

// --- Band selection and solo ---------------------------------------------------------------------

void OrvZelkProView::select(std::int64_t index)
{
    // Selection and solo ask for no redraw of their own (the controller's answer does), but the
    // next paint must show them.
    keptPanelIsCurrent_ = false;
    baseClass_->selected = index;
    if (const auto code = optionCode(OrvZelkProViewDelegate::kBandSelectedOption, index))
        sendOption(*code, 1.0);
}

std::int64_t OrvZelkProView::getSelected() const { return baseClass_->selected; }

std::int64_t OrvZelkProView::getSolo() const { return baseClass_->solo; }

void OrvZelkProView::saveProcessingState()
{
    if (baseClass_->solo != 0)
        return;
    savedState_.isProcessing1 = baseClass_->isProcessing1;
    savedState_.isProcessing2 = baseClass_->isProcessing2;
    savedState_.isProcessing3 = baseClass_->isProcessing3;
    savedState_.isProcessing4 = baseClass_->isProcessing4;
    savedState_.isProcessing5 = baseClass_->isProcessing5;
}

void OrvZelkProView::restoreProcessingState()
{
    if (baseClass_->solo == 0)
        return;
    keptPanelIsCurrent_ = false;
    baseClass_->isProcessing1 = savedState_.isProcessing1;
    baseClass_->isProcessing2 = savedState_.isProcessing2;
    baseClass_->isProcessing3 = savedState_.isProcessing3;
    baseClass_->isProcessing4 = savedState_.isProcessing4;
    baseClass_->isProcessing5 = savedState_.isProcessing5;
}

void OrvZelkProView::solo(std::int64_t index)
{
    if (baseClass_->solo == 0)
        saveProcessingState();
    keptPanelIsCurrent_ = false;
    baseClass_->solo = index;
    select(index);
    for (std::int64_t band = 1; band <= 5; ++band)
        baseClass_.get()->*processing[band - 1] = band == index;
    if (const auto code = optionCode(OrvZelkProViewDelegate::kBandSoloOption, index))
        sendOption(*code, 1.0);
}

void OrvZelkProView::unsolo(std::int64_t index)
{
    restoreProcessingState();
    keptPanelIsCurrent_ = false;
    baseClass_->solo = 0;
    select(index);
    if (const auto code = optionCode(OrvZelkProViewDelegate::kBandSoloOption, index))
        sendOption(*code, 0.0);
}

void OrvZelkProView::showSolo(std::int64_t index)
{
    if (isBand(index)) {
        baseClass_.get()->*soloBadge[index - 1] = true;
        solo(index);
    } else if (const std::int64_t shown = baseClass_->solo; isBand(shown)) {
        baseClass_.get()->*soloBadge[shown - 1] = false;
        unsolo(shown);
    }
}

// The header declares a Qt signal; its meta-object code is built from it here.
#include "moc_OrvZelkProView.cpp"
