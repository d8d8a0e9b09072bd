// Orv_Zelk_Pro_Extension_AudioUnit: what the editor reads and sets through the unit, passed on to
// the kernel.

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/unit/ParameterTable.h"

#include "platform/foundation/Print.h"

#include <algorithm>

using namespace platform;

// MARK: - Editor access

void Orv_Zelk_Pro_Extension_AudioUnit::setParameter(std::int32_t address, float value)
{
    // A negative address is refused before the cast. Cast to the unsigned AUParameterAddress, -1
    // would turn into a huge address instead of being turned away.
    const auto tree = parameterTree();
    if (!tree || address < 0)
        return;
    const auto parameter = tree->parameterWithAddress(static_cast<AUParameterAddress>(address));
    if (!parameter)
        return;
    // setValue runs only when the value read back differs, so the tree's observers are not told of
    // a change that is not one. In both cases the adapter is then handed the value directly.
    if (parameter->value() != value)
        parameter->setValue(value);
    kernelAdapter_->setParameter(parameter.get(), value);
}

float Orv_Zelk_Pro_Extension_AudioUnit::getParameter(std::int32_t address)
{
    // Values are read from the adapter, not from the parameter object. A missing tree, a negative
    // address or an address with no parameter all read as 0.
    const auto tree = parameterTree();
    if (!tree || address < 0)
        return 0;
    const auto parameter = tree->parameterWithAddress(static_cast<AUParameterAddress>(address));
    return parameter ? kernelAdapter_->valueForParameter(parameter.get()) : 0.0f;
}

double Orv_Zelk_Pro_Extension_AudioUnit::getSamplerate()
{
    // Takes bus 0 of the output busses. These are the wrapped limiter's busses, so the rate is the
    // format negotiated on the limiter.
    return outputBusses()[0].format().sampleRate();
}

namespace {
// Band, index and note numbers reach the kernel as 32-bit integers; numbers outside that range
// name nothing there.
std::int32_t narrow(std::int64_t number)
{
    // A number out of range becomes 0 instead of wrapping. For example, 4294967297 (2^32 + 1)
    // would truncate to 1, but here it reaches the kernel as 0.
    return number < INT32_MIN || number > INT32_MAX ? 0 : static_cast<std::int32_t>(number);
}
} // namespace

const float* Orv_Zelk_Pro_Extension_AudioUnit::getMagnitudes() { return kernelAdapter_->getMagnitutes(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getChromaticFrequency(std::int64_t note)
{
    return kernelAdapter_->getChromaticFrequency(narrow(note));
}
const float* Orv_Zelk_Pro_Extension_AudioUnit::getMagnitudesScaled(std::int64_t count, float scaling)
{
    // The count is narrowed the same way as the indexes, so a count above INT32_MAX reaches the
    // kernel as 0.
    return kernelAdapter_->getMagnitutesScaled(narrow(count), scaling);
}
const float* Orv_Zelk_Pro_Extension_AudioUnit::getFrequencyScale() { return kernelAdapter_->getFrequencyScale(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getPeakInput() { return kernelAdapter_->getPeakInput(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getPeakOutput() { return kernelAdapter_->getPeakOutput(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getDynamicsValue1(std::int64_t number)
{
    return kernelAdapter_->getDynamicsValue1(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getDynamicsValue2(std::int64_t number)
{
    return kernelAdapter_->getDynamicsValue2(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getOutputValue1(std::int64_t number)
{
    return kernelAdapter_->getOutputValue1(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getOutputValue2(std::int64_t number)
{
    return kernelAdapter_->getOutputValue2(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getFrequency(std::int64_t number)
{
    return kernelAdapter_->getFrequency(narrow(number));
}
void Orv_Zelk_Pro_Extension_AudioUnit::setSolo(std::int64_t band, bool value)
{
    // The band number is narrowed as well, so an out-of-range band reaches the kernel as band 0.
    kernelAdapter_->setSoloMode(narrow(band), value);
}
std::int64_t Orv_Zelk_Pro_Extension_AudioUnit::getSolo()
{
    // The kernel keeps the band as a float made from a 32-bit band number: whole, and in range.
    return static_cast<std::int64_t>(kernelAdapter_->getSoloMode());
}
