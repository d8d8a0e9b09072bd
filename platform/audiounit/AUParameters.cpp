/*
 * Implements parameter nodes, groups and the tree. Groups own their children through shared
 * pointers, and each child keeps a raw pointer back to its parent. A node counts as part of a tree
 * only when walking those pointers reaches an AUParameterTree, and only then do the implementor
 * callbacks apply. Values are read and written through the nearest such callback found from the
 * parameter upward. Token observers sit in a copy-on-write list that is swapped under a mutex;
 * notification takes a snapshot, then calls the observers of the parameter and of every ancestor.
 */
#include "platform/audiounit/AUParameters.h"

#include <cmath>

#include <cstdio>

namespace platform {

AUParameterNode::AUParameterNode(std::string identifier, std::string displayName)
    : identifier_(std::move(identifier)), displayName_(std::move(displayName)),
      observers_(std::make_shared<const ObserverList>())
{
}

std::string AUParameterNode::keyPath() const
{
    // The walk stops below the top node, so the top node's identifier is left out; a parameter
    // "gain" in group "amp" under a tree gives "amp.gain".
    std::string path = identifier_;
    for (const AUParameterGroup* group = parent_; group != nullptr && group->parent_ != nullptr; group = group->parent_)
        path = group->identifier_ + "." + path;
    return path;
}

const AUParameterTree* AUParameterNode::owningTree() const
{
    const AUParameterNode* node = this;
    while (node->parent_ != nullptr)
        node = node->parent_;
    // When the topmost node is a plain group rather than a tree, the cast yields null, and the
    // node is then treated as outside any tree.
    return dynamic_cast<const AUParameterTree*>(node);
}

AUParameterObserverToken AUParameterNode::token(AUParameterObserver observer)
{
    // One counter serves every node and starts at 1, so each token is non-null and unique across
    // all nodes.
    static std::atomic<std::uintptr_t> nextToken{1};
    const auto token = reinterpret_cast<AUParameterObserverToken>(nextToken.fetch_add(1));
    std::lock_guard lock(observersMutex_);
    // Each change copies the list, so a notifier still holding the previous snapshot keeps it
    // alive and unchanged.
    auto list = std::make_shared<ObserverList>(*observers_);
    list->push_back({token, std::move(observer)});
    observers_ = std::move(list);
    return token;
}

void AUParameterNode::removeParameterObserver(AUParameterObserverToken token)
{
    std::lock_guard lock(observersMutex_);
    auto list = std::make_shared<ObserverList>(*observers_);
    // An unknown token erases nothing, though a fresh copy of the list is still swapped in.
    std::erase_if(*list, [token](const ObserverEntry& entry) { return entry.token == token; });
    observers_ = std::move(list);
}

void AUParameterNode::notifyObservers(AUParameterAddress address, AUValue value,
                                      AUParameterObserverToken originator) const
{
    // The parameter's own observers are called first, then those of each enclosing group up to the
    // root.
    for (const AUParameterNode* node = this; node != nullptr; node = node->parent_) {
        std::shared_ptr<const ObserverList> observers;
        {
            std::lock_guard lock(node->observersMutex_);
            observers = node->observers_;
        }
        // Called outside the lock, so an observer may add or remove observers.
        for (const ObserverEntry& entry : *observers)
            if (entry.token != originator)
                entry.observer(address, value);
    }
}

AUParameter::AUParameter(std::string identifier, std::string name, AUParameterAddress address, AUValue min,
                         AUValue max, AudioUnitParameterUnit unit, std::optional<std::string> unitName,
                         AudioUnitParameterOptions flags, std::optional<std::vector<std::string>> valueStrings,
                         std::optional<std::vector<NSNumber>> dependentParameters)
    : AUParameterNode(std::move(identifier), std::move(name)), address_(address), minValue_(min), maxValue_(max),
      unit_(unit), unitName_(std::move(unitName)), flags_(flags), valueStrings_(std::move(valueStrings)),
      dependentParameters_(std::move(dependentParameters))
{
}

namespace {
// Returns the address of the first non-empty callback from `node` upward; it points into that
// node's member, so it stays valid only while that node lives and its callback is not replaced.
template <class Callback, class Getter>
const Callback* nearestCallback(const AUParameterNode* node, Getter get)
{
    for (; node != nullptr; node = node->parentNode())
        if (const Callback& callback = get(*node))
            return &callback;
    return nullptr;
}
} // namespace

AUValue AUParameter::value() const
{
    if (owningTree() != nullptr) {
        const auto* provider = nearestCallback<AUImplementorValueProvider>(
            this, [](const AUParameterNode& n) -> const AUImplementorValueProvider& { return n.implementorValueProvider(); });
        if (provider != nullptr)
            return (*provider)(const_cast<AUParameter*>(this));
    }
    return value_.load(std::memory_order_relaxed);
}

void AUParameter::setValue(AUValue value, AUParameterObserverToken originator)
{
    // The value is stored even in a tree, so value() returns it whenever no provider is found.
    value_.store(value, std::memory_order_relaxed);
    if (owningTree() == nullptr)
        return;
    const auto* observer = nearestCallback<AUImplementorValueObserver>(
        this, [](const AUParameterNode& n) -> const AUImplementorValueObserver& { return n.implementorValueObserver(); });
    if (observer != nullptr)
        (*observer)(this, value);
    // The watchers learn what every reader now reads: with a provider, what the implementor made
    // of the value (held to its range, or the old value kept), which need not be the value written.
    notifyObservers(address_, this->value(), originator);
}

std::string AUParameter::string(const AUValue* value)
{
    if (owningTree() != nullptr) {
        const auto* callback = nearestCallback<AUImplementorStringFromValueCallback>(
            this, [](const AUParameterNode& n) -> const AUImplementorStringFromValueCallback& {
                return n.implementorStringFromValueCallback();
            });
        if (callback != nullptr)
            return (*callback)(this, value);
    }
    const AUValue shown = value != nullptr ? *value : this->value();
    // Only a value inside the list's span names an entry (NaN fails both comparisons); the cast
    // comes after the check.
    const AUValue offset = shown - minValue_;
    // With min 1 and strings {"a","b","c"}, a value of 2.7 gives offset 1.7, which truncates to
    // entry "b"; a value of 4 gives offset 3, which fails the bound and falls through to "%g".
    if (unit_ == kAudioUnitParameterUnit_Indexed && valueStrings_ && offset >= 0.0f
        && offset < static_cast<AUValue>(valueStrings_->size()))
        return (*valueStrings_)[static_cast<std::size_t>(offset)];
    char text[32];
    // "%g" prints at most six significant digits, so 32 bytes is enough for any float.
    std::snprintf(text, sizeof text, "%g", double(shown));
    return text;
}

std::string AUParameter::description() const
{
    return "<AUParameter: '" + displayName() + "', address " + std::to_string(address_) + ">";
}

AUParameterGroup::AUParameterGroup(std::string identifier, std::string name,
                                   std::vector<std::shared_ptr<AUParameterNode>> children)
    : AUParameterNode(std::move(identifier), std::move(name)), children_(std::move(children))
{
    // Only the parent pointer is set here; the group's shared pointers keep the children alive.
    for (const auto& child : children_)
        child->parent_ = this;
}

std::vector<std::shared_ptr<AUParameter>> AUParameterGroup::allParameters() const
{
    std::vector<std::shared_ptr<AUParameter>> parameters;
    collectParameters(parameters);
    return parameters;
}

void AUParameterGroup::collectParameters(std::vector<std::shared_ptr<AUParameter>>& into) const
{
    for (const auto& child : children_) {
        // A child that is neither a parameter nor a group is skipped.
        if (auto parameter = std::dynamic_pointer_cast<AUParameter>(child))
            into.push_back(std::move(parameter));
        else if (const auto* group = dynamic_cast<const AUParameterGroup*>(child.get()))
            group->collectParameters(into);
    }
}

std::string AUParameterGroup::description() const
{
    return "<AUParameterGroup: '" + displayName() + "', " + std::to_string(children_.size()) + " children>";
}

AUParameterTree::AUParameterTree(std::vector<std::shared_ptr<AUParameterNode>> children)
    : AUParameterGroup("", "", std::move(children))
{
    // The group constructor has already set the parent pointers by now. The index is built only
    // here, and try_emplace keeps the first parameter found depth first for a repeated address.
    for (auto& parameter : allParameters())
        byAddress_.try_emplace(parameter->address(), parameter);
}

std::shared_ptr<AUParameter> AUParameterTree::createParameter(
    std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
    AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
    std::optional<std::vector<std::string>> valueStrings, std::optional<std::vector<NSNumber>> dependentParameters)
{
    return std::make_shared<AUParameter>(std::move(identifier), std::move(name), address, min, max, unit,
                                         std::move(unitName), flags, std::move(valueStrings),
                                         std::move(dependentParameters));
}

std::shared_ptr<AUParameterGroup> AUParameterTree::createGroup(std::string identifier, std::string name,
                                                               std::vector<std::shared_ptr<AUParameterNode>> children)
{
    return std::make_shared<AUParameterGroup>(std::move(identifier), std::move(name), std::move(children));
}

std::shared_ptr<AUParameterTree> AUParameterTree::createTree(std::vector<std::shared_ptr<AUParameterNode>> children)
{
    return std::make_shared<AUParameterTree>(std::move(children));
}

std::shared_ptr<AUParameter> AUParameterTree::parameterWithAddress(AUParameterAddress address) const
{
    const auto found = byAddress_.find(address);
    // An address not in the index yields a null pointer rather than a throw.
    return found == byAddress_.end() ? nullptr : found->second;
}

std::string AUParameterTree::description() const
{
    // The count is of distinct addresses, so two parameters sharing address 5 count once.
    return "<AUParameterTree: " + std::to_string(byAddress_.size()) + " parameters>";
}

} // namespace platform
