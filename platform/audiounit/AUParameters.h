#pragma once
// Parameter trees: parameters, groups and the tree, with the implementor callbacks through which a
// unit stores and supplies the values, and token observers through which anyone watches them.
//
// Threads: build a tree and install its implementor callbacks on one thread before the tree is
// shared. After that, values are read and written from any thread except the render thread (the
// render thread never touches the tree), and token observers are added and removed from any
// thread; each observer is called on the thread that set the value.

#include "platform/audiounit/AudioUnitTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class AUParameter;
class AUParameterGroup;
class AUParameterTree;

using AUParameterObserver = std::function<void(AUParameterAddress address, AUValue value)>;
using AUParameterObserverToken = void*;
using AUImplementorValueObserver = std::function<void(AUParameter* parameter, AUValue value)>;
using AUImplementorValueProvider = std::function<AUValue(AUParameter* parameter)>;
using AUImplementorStringFromValueCallback = std::function<std::string(AUParameter* parameter, const AUValue* value)>;
using NSNumber = NSInteger;

class AUParameterNode {
public:
    virtual ~AUParameterNode() = default;
    AUParameterNode(const AUParameterNode&) = delete;
    AUParameterNode& operator=(const AUParameterNode&) = delete;

    // [any thread]
    const std::string& identifier() const { return identifier_; }
    const std::string& displayName() const { return displayName_; }
    // The identifiers from the tree's first level down to this node, joined by ".".
    std::string keyPath() const;
    // The group this node belongs to, or null.
    AUParameterGroup* parentNode() const { return parent_; }

    // Implementor callbacks, found from a parameter up to the root: the nearest node that has one
    // serves. They act only on parameters that belong to a tree. [any thread but the render thread] The building thread.
    void setImplementorValueObserver(AUImplementorValueObserver observer) { valueObserver_ = std::move(observer); }
    void setImplementorValueProvider(AUImplementorValueProvider provider) { valueProvider_ = std::move(provider); }
    void setImplementorStringFromValueCallback(AUImplementorStringFromValueCallback callback)
    {
        stringFromValue_ = std::move(callback);
    }
    const AUImplementorValueObserver& implementorValueObserver() const { return valueObserver_; }
    const AUImplementorValueProvider& implementorValueProvider() const { return valueProvider_; }
    const AUImplementorStringFromValueCallback& implementorStringFromValueCallback() const { return stringFromValue_; }

    // Registers `observer` for every value change of this node's parameters (itself, or all the
    // parameters below a group); returns a token that is never null. [any thread]
    AUParameterObserverToken token(AUParameterObserver observer);
    // Removes the observer of `token`; an unknown token is ignored. [any thread]
    void removeParameterObserver(AUParameterObserverToken token);

    // "<AUParameterTree: 3 parameters>" and the like.
    virtual std::string description() const = 0;

protected:
    AUParameterNode(std::string identifier, std::string displayName);
    // The tree this node belongs to, or null.
    const AUParameterTree* owningTree() const;
    void notifyObservers(AUParameterAddress address, AUValue value, AUParameterObserverToken originator) const;

private:
    friend class AUParameterGroup;
    friend class AUParameter;
    struct ObserverEntry {
        AUParameterObserverToken token;
        AUParameterObserver observer;
    };
    using ObserverList = std::vector<ObserverEntry>;

    std::string identifier_;
    std::string displayName_;
    AUParameterGroup* parent_ = nullptr;
    AUImplementorValueObserver valueObserver_;
    AUImplementorValueProvider valueProvider_;
    AUImplementorStringFromValueCallback stringFromValue_;
    mutable std::mutex observersMutex_;
    std::shared_ptr<const ObserverList> observers_;
};

class AUParameter : public AUParameterNode {
public:
    // Made by AUParameterTree::createParameter. [any thread]
    AUParameter(std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
                AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
                std::optional<std::vector<std::string>> valueStrings,
                std::optional<std::vector<NSNumber>> dependentParameters);

    // [any thread]
    AUParameterAddress address() const { return address_; }
    AUValue minValue() const { return minValue_; }
    AUValue maxValue() const { return maxValue_; }
    AudioUnitParameterUnit unit() const { return unit_; }
    const std::optional<std::string>& unitName() const { return unitName_; }
    AudioUnitParameterOptions flags() const { return flags_; }
    const std::optional<std::vector<std::string>>& valueStrings() const { return valueStrings_; }
    const std::optional<std::vector<NSNumber>>& dependentParameters() const { return dependentParameters_; }

    // In a tree with a value provider: the provider's answer. Otherwise the stored value.
    // [any thread but the render thread]
    AUValue value() const;
    // Stores `value`. In a tree, then hands it to the implementor value observer, and after that
    // tells every token observer of the parameter and its groups, on the calling thread, the value
    // as value() then reads it: with a value provider, the value the implementor holds, which may
    // differ from `value`. Outside a tree the value is only stored. [any thread but the render thread]
    void setValue(AUValue value) { setValue(value, nullptr); }
    // As setValue, skipping the token observer registered as `originator`.
    void setValue(AUValue value, AUParameterObserverToken originator);

    // The display text of `*value`, or of the current value when `value` is null: the string
    // callback's in a tree that has one; else the value string of an indexed parameter; else "%g".
    std::string string(const AUValue* value);

    std::string description() const override;

private:
    AUParameterAddress address_;
    AUValue minValue_;
    AUValue maxValue_;
    AudioUnitParameterUnit unit_;
    std::optional<std::string> unitName_;
    AudioUnitParameterOptions flags_;
    std::optional<std::vector<std::string>> valueStrings_;
    std::optional<std::vector<NSNumber>> dependentParameters_;
    std::atomic<AUValue> value_{0};
};

class AUParameterGroup : public AUParameterNode {
public:
    // Made by AUParameterTree::createGroup; the children join this group. [any thread]
    AUParameterGroup(std::string identifier, std::string name, std::vector<std::shared_ptr<AUParameterNode>> children);

    // [any thread]
    const std::vector<std::shared_ptr<AUParameterNode>>& children() const { return children_; }
    // Every parameter below this group, depth first, in child order.
    std::vector<std::shared_ptr<AUParameter>> allParameters() const;

    std::string description() const override;

private:
    void collectParameters(std::vector<std::shared_ptr<AUParameter>>& into) const;

    std::vector<std::shared_ptr<AUParameterNode>> children_;
};

class AUParameterTree : public AUParameterGroup {
public:
    // The plain initialiser: an empty tree.
    AUParameterTree() : AUParameterTree(std::vector<std::shared_ptr<AUParameterNode>>{}) {}
    explicit AUParameterTree(std::vector<std::shared_ptr<AUParameterNode>> children);

    // Factories. [any thread]
    static std::shared_ptr<AUParameter> createParameter(
        std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
        AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
        std::optional<std::vector<std::string>> valueStrings = std::nullopt,
        std::optional<std::vector<NSNumber>> dependentParameters = std::nullopt);
    static std::shared_ptr<AUParameterGroup> createGroup(std::string identifier, std::string name,
                                                         std::vector<std::shared_ptr<AUParameterNode>> children);
    static std::shared_ptr<AUParameterTree> createTree(std::vector<std::shared_ptr<AUParameterNode>> children);

    // The parameter with `address`, or null; the first one in depth-first order wins. [any thread]
    std::shared_ptr<AUParameter> parameterWithAddress(AUParameterAddress address) const;

    std::string description() const override;

private:
    std::unordered_map<AUParameterAddress, std::shared_ptr<AUParameter>> byAddress_;
};

} // namespace platform
