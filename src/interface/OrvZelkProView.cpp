#include "src/interface/OrvZelkProView.h"

#include "src/interface/AudioUnitViewController.h"
#include "src/interface/FloatText.h"
#include "src/interface/OrvZelkProViewBands.h"
#include "src/interface/OrvZelkProViewDelegate.h"

#include "platform/foundation/Print.h"

#include <QPainter>

#include <cmath>
#include <limits>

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

void OrvZelkProView::setViewController(AudioUnitViewController* controller)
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

void OrvZelkProView::paintEvent(QPaintEvent*)
{
    // The dirty rectangle is not used: every pass draws the whole panel.
    QPainter painter(this);
    drawing::DrawingContext context(painter);
    draw(context);
}

void OrvZelkProView::setNeedsDisplay() { update(); }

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
                    + ", value: " + shortestFloatText(v));
    setNeedsDisplay();
}

// --- Band selection and solo ---------------------------------------------------------------------

void OrvZelkProView::select(std::int64_t index)
{
    baseClass_->selected = index;
    if (const auto code = optionCode(10000, index))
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
    baseClass_->solo = index;
    select(index);
    for (std::int64_t band = 1; band <= 5; ++band)
        baseClass_.get()->*processing[band - 1] = band == index;
    if (const auto code = optionCode(20000, index))
        sendOption(*code, 1.0);
}

void OrvZelkProView::unsolo(std::int64_t index)
{
    restoreProcessingState();
    baseClass_->solo = 0;
    select(index);
    if (const auto code = optionCode(20000, index))
        sendOption(*code, 0.0);
}

// The header declares a Qt signal; its meta-object code is built from it here.
#include "moc_OrvZelkProView.cpp"
