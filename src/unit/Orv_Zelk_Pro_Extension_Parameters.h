#pragma once
// The audio unit's parameter tree, bound to the DSP kernel: every value written into the tree is
// forwarded to the kernel, and every read is answered from it, so the kernel is the one store of
// parameter values.

#include "platform/audiounit/AUParameters.h"

#include <memory>
#include <vector>

class Orv_Zelk_Pro_Extension_AudioUnit;
class Orv_Zelk_Pro_ExtensionDSPKernelAdapter;

class Orv_Zelk_Pro_Extension_Parameters {
public:
    // Builds the 53 parameters in six groups, pushes every initial value to the kernel, then binds
    // the tree: value observer, value provider, display text. [any thread but the render thread] The thread that creates the unit.
    explicit Orv_Zelk_Pro_Extension_Parameters(std::shared_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> kernelAdapter);
    virtual ~Orv_Zelk_Pro_Extension_Parameters() = default;
    Orv_Zelk_Pro_Extension_Parameters(const Orv_Zelk_Pro_Extension_Parameters&) = delete;
    Orv_Zelk_Pro_Extension_Parameters& operator=(const Orv_Zelk_Pro_Extension_Parameters&) = delete;

    // [any thread]
    const std::shared_ptr<platform::AUParameterTree>& parameterTree() const { return parameterTree_; }
    void setParameterTree(std::shared_ptr<platform::AUParameterTree> tree) { parameterTree_ = std::move(tree); }
    // Kept for the record; nothing sets or reads it.
    std::weak_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit;

private:
    // Fills `parameterTree_` and `groups_` from the parameter table; sends nothing to the kernel.
    void createParameters();

    std::shared_ptr<platform::AUParameterTree> parameterTree_;
    std::vector<std::shared_ptr<platform::AUParameterGroup>> groups_;
};
