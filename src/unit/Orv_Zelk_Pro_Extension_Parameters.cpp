#include "src/unit/Orv_Zelk_Pro_Extension_Parameters.h"

#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/common/DecimalText.h"
#include "src/unit/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <string>

using platform::AUParameter;
using platform::AUParameterNode;
using platform::AUParameterTree;
using platform::AUValue;

namespace {

// Two decimals up to 2^24, where a float still holds every whole number. Past it two decimals
// would pad out digits the float does not have, and a fixed buffer would cut them: the shortest
// text that reads back as the same number ("3.4028235e+38") shows the value whole instead.
std::string parameterText(AUValue value)
{
    if (std::fabs(value) > 16777216.0f) // infinities too; a NaN fails and is named below
        return shortestDecimalText(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

} // namespace

Orv_Zelk_Pro_Extension_Parameters::Orv_Zelk_Pro_Extension_Parameters(
    std::shared_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> kernelAdapter)
    : parameterTree_(std::make_shared<AUParameterTree>())
{
    createParameters();

    // No callback is installed yet, so this loop is the only road by which the table's initial
    // values reach the kernel.
    for (const auto& parameter : parameterTree_->allParameters())
        kernelAdapter->setParameter(parameter.get(), parameter->value());

    parameterTree_->setImplementorValueObserver(
        [kernelAdapter](AUParameter* parameter, AUValue value) { kernelAdapter->setParameter(parameter, value); });
    parameterTree_->setImplementorValueProvider(
        [kernelAdapter](AUParameter* parameter) { return kernelAdapter->valueForParameter(parameter); });
    // One number format for every parameter, the indexed band modes included.
    parameterTree_->setImplementorStringFromValueCallback([](AUParameter* parameter, const AUValue* value) {
        return parameterText(value ? *value : parameter->value());
    });
}

void Orv_Zelk_Pro_Extension_Parameters::createParameters()
{
    std::vector<std::shared_ptr<AUParameterNode>> working;
    for (std::size_t group = 0; group < kParameterGroups.size(); ++group) {
        for (const auto& row : kParameterTable) {
            if (row.group != static_cast<int>(group))
                continue;
            auto parameter = AUParameterTree::createParameter(
                std::string(row.identifier), std::string(row.name), row.address, row.minValue, row.maxValue,
                static_cast<platform::AudioUnitParameterUnit>(row.unit), std::nullopt, kParameterFlags,
                std::nullopt, std::nullopt);
            // Not in a tree yet: the value only lands in the parameter object.
            parameter->setValue(row.initialValue);
            working.push_back(std::move(parameter));
        }
        const auto& groupSpec = kParameterGroups[group];
        groups_.push_back(AUParameterTree::createGroup(std::string(groupSpec.identifier), std::string(groupSpec.name),
                                                       std::move(working)));
        working.clear();
    }
    parameterTree_ = AUParameterTree::createTree({groups_.begin(), groups_.end()});
}
