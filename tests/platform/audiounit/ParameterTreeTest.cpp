/*
 * Exercises the parameter tree: building groups and parameters, depth-first listing, lookup by
 * address and key paths. It also covers how a value set on a parameter reaches callbacks held by
 * its ancestors. A write goes first to the implementor observer of the nearest group that has one,
 * then to token observers on every group above it. A read asks the nearest provider and falls back
 * to the stored value. Outside a tree no callback is reached, and one test sets values from
 * several threads while tokens are added and removed.
 */
#include "platform/audiounit/AUParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Every helper parameter ranges from 0 to 1, uses the generic unit, and is readable and writable.
// Later tests therefore differ only in identifier and address.
std::shared_ptr<AUParameter> makeParameter(const std::string& id, AUParameterAddress address)
{
    return AUParameterTree::createParameter(id, "Name " + id, address, 0, 1, kAudioUnitParameterUnit_Generic,
                                            std::nullopt, kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable);
}

// global(a0, a1), band(b10, inner(b11)), c20 directly under the tree.
struct SmallTree {
    // Members initialise in declaration order, so the parameters exist before the groups that hold
    // them. The tree is built last, from global, band and c20.
    std::shared_ptr<AUParameter> a0 = makeParameter("a0", 0);
    std::shared_ptr<AUParameter> a1 = makeParameter("a1", 1);
    std::shared_ptr<AUParameter> b10 = makeParameter("b10", 10);
    std::shared_ptr<AUParameter> b11 = makeParameter("b11", 11);
    std::shared_ptr<AUParameter> c20 = makeParameter("c20", 20);
    std::shared_ptr<AUParameterGroup> global = AUParameterTree::createGroup("global", "Global", {a0, a1});
    std::shared_ptr<AUParameterGroup> inner = AUParameterTree::createGroup("inner", "Inner", {b11});
    std::shared_ptr<AUParameterGroup> band = AUParameterTree::createGroup("band", "Band", {b10, inner});
    std::shared_ptr<AUParameterTree> tree = AUParameterTree::createTree({global, band, c20});
};

// Maps parameters to their addresses so that expected orders read as plain numbers.
std::vector<AUParameterAddress> addresses(const std::vector<std::shared_ptr<AUParameter>>& parameters)
{
    std::vector<AUParameterAddress> result;
    for (const auto& p : parameters)
        result.push_back(p->address());
    return result;
}

} // namespace

TEST(ParameterTree, AllParametersDepthFirstAndLookupByAddress)
{
    SmallTree t;
    // Depth-first order: global gives 0 and 1, band gives 10 and then 11 through inner, and c20
    // comes last, directly under the tree.
    EXPECT_EQ(addresses(t.tree->allParameters()), (std::vector<AUParameterAddress>{0, 1, 10, 11, 20}));
    EXPECT_EQ(addresses(t.band->allParameters()), (std::vector<AUParameterAddress>{10, 11}));
    // Lookup searches the whole tree. No parameter has address 2, so the lookup gives nullptr.
    EXPECT_EQ(t.tree->parameterWithAddress(11), t.b11);
    EXPECT_EQ(t.tree->parameterWithAddress(2), nullptr);
    // The key path joins group identifiers from the top down to the parameter, leaving out the
    // tree itself.
    EXPECT_EQ(t.b11->keyPath(), "band.inner.b11");
    EXPECT_EQ(t.tree->children().size(), 3u);
    // A tree built with no children lists no parameters.
    EXPECT_EQ(AUParameterTree().allParameters().size(), 0u);
}

TEST(ParameterTree, SetBeforeTheParameterIsInATreeOnlyStores)
{
    auto loose = makeParameter("loose", 5);
    int calls = 0;
    auto group = AUParameterTree::createGroup("g", "G", {loose});
    group->setImplementorValueObserver([&](AUParameter*, AUValue) { ++calls; });
    group->setImplementorValueProvider([](AUParameter*) { return 99.0f; });
    group->token([&](AUParameterAddress, AUValue) { ++calls; });

    loose->setValue(0.25f);
    // The group belongs to no tree, so none of its observer, provider or token callbacks is
    // called.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(loose->value(), 0.25f); // the stored value, the provider is not asked outside a tree
}

TEST(ParameterTree, ImplementorObserverRunsBeforeTokenObserversAndProviderAnswersReads)
{
    SmallTree t;
    std::vector<std::string> order;
    // kernelValue stands for the kernel's own copy. The observer writes it and the provider reads
    // it back, so reads follow it.
    AUValue kernelValue = 0.5f;
    t.tree->setImplementorValueObserver([&](AUParameter* p, AUValue v) {
        order.push_back("implementor " + std::to_string(p->address()));
        kernelValue = v;
    });
    t.tree->setImplementorValueProvider([&](AUParameter*) { return kernelValue; });
    t.tree->token([&](AUParameterAddress address, AUValue v) {
        order.push_back("token " + std::to_string(address) + " " + std::to_string(v));
    });

    t.a1->setValue(0.75f);
    // The implementor observer runs first, then the token observer. std::to_string prints 0.75
    // with six decimals.
    EXPECT_EQ(order, (std::vector<std::string>{"implementor 1", "token 1 0.750000"}));
    kernelValue = 0.125f; // changed behind the tree's back: reads see it
    EXPECT_EQ(t.a1->value(), 0.125f);
    // The tree-level provider also answers for c20, because it returns the same value whichever
    // parameter asks.
    EXPECT_EQ(t.c20->value(), 0.125f);
}

TEST(ParameterTree, CallbacksComeFromTheNearestAncestor)
{
    SmallTree t;
    std::vector<std::string> seen;
    t.tree->setImplementorValueObserver([&](AUParameter* p, AUValue) { seen.push_back("tree " + p->identifier()); });
    t.band->setImplementorValueObserver([&](AUParameter* p, AUValue) { seen.push_back("band " + p->identifier()); });
    // Observers and string callbacks are resolved independently. Each parameter uses the closest
    // group up its path that has the callback of that kind.
    t.tree->setImplementorStringFromValueCallback([](AUParameter*, const AUValue* v) {
        return "tree text " + std::to_string(v ? *v : -1.0f);
    });
    t.inner->setImplementorStringFromValueCallback([](AUParameter*, const AUValue*) { return std::string("inner text"); });

    t.a0->setValue(1);
    t.b10->setValue(1);
    t.b11->setValue(1);
    t.c20->setValue(1);
    // global has no observer, so a0 falls back to the tree's. b10 and b11 find band's observer
    // before the tree's, and c20 sits directly under the tree.
    EXPECT_EQ(seen, (std::vector<std::string>{"tree a0", "band b10", "band b11", "tree c20"}));

    const AUValue half = 0.5f;
    EXPECT_EQ(t.a0->string(&half), "tree text 0.500000");
    EXPECT_EQ(t.b11->string(&half), "inner text");
    // b10's path (band, then tree) has no string callback before the tree's. A null value reaches
    // the callback as null, which that callback prints as -1.
    EXPECT_EQ(t.b10->string(nullptr), "tree text -1.000000");
}

TEST(ParameterTree, TokenObserversAreToldWhatAReadThenGivesNotTheValueWritten)
{
    // An implementor that holds values to 0 … 1 and keeps its value for a non-number, as a unit
    // does: the watchers learn the value in force, as every reader does.
    SmallTree t;
    AUValue held = 0.5f;
    t.tree->setImplementorValueObserver([&](AUParameter*, AUValue v) {
        if (!std::isnan(v))
            held = std::clamp(v, 0.0f, 1.0f);
    });
    t.tree->setImplementorValueProvider([&](AUParameter*) { return held; });
    std::vector<AUValue> told;
    t.tree->token([&](AUParameterAddress, AUValue v) { told.push_back(v); });

    const AUValue inf = std::numeric_limits<AUValue>::infinity();
    const AUValue biggest = std::numeric_limits<AUValue>::max();
    struct Case {
        AUValue written;
        AUValue read;
    };
    // Rows run in order and share `held`. The NaN row follows -biggest, which left held at 0, so
    // the NaN write keeps 0.
    const Case cases[] = {{0.25f, 0.25f}, {5, 1},   {-3, 0},       {0.75f, 0.75f},          {inf, 1},
                          {-inf, 0},     {biggest, 1}, {-biggest, 0}, {std::nanf(""), 0.0f}};
    for (const Case c : cases) {
        told.clear();
        t.b11->setValue(c.written);
        EXPECT_EQ(t.b11->value(), c.read) << c.written;
        // Each write produces exactly one notification, and it carries what the provider reports,
        // not what was written: writing 5 tells 1.
        EXPECT_EQ(told, std::vector<AUValue>{c.read}) << c.written;
    }

    // Without a provider a read gives the stored value, and so do the watchers.
    SmallTree plain;
    plain.tree->token([&](AUParameterAddress, AUValue v) { told.push_back(v); });
    told.clear();
    plain.a1->setValue(5);
    // With no provider, 5 is stored and reported unchanged even though the range is 0 to 1, so
    // setValue itself does not clamp.
    EXPECT_EQ(told, std::vector<AUValue>{5.0f});
}

TEST(ParameterTree, TokenObserversSkipTheOriginatorAndCanBeRemoved)
{
    SmallTree t;
    std::vector<std::string> calls;
    auto first = t.tree->token([&](AUParameterAddress a, AUValue) { calls.push_back("first " + std::to_string(a)); });
    auto second = t.tree->token([&](AUParameterAddress a, AUValue) { calls.push_back("second " + std::to_string(a)); });
    // Tokens are registered on both the tree and band, so a write to b11 reaches observers on
    // every group above it.
    auto onBand = t.band->token([&](AUParameterAddress a, AUValue) { calls.push_back("band " + std::to_string(a)); });
    ASSERT_NE(first, nullptr);
    // Each registration gives a distinct, non-null token.
    EXPECT_NE(first, second);

    // Passing `first` as the originator skips only that observer. Band's observer is told before
    // the tree's remaining one.
    t.b11->setValue(0.5f, first);
    EXPECT_EQ(calls, (std::vector<std::string>{"band 11", "second 11"}));

    calls.clear();
    // Each token is removed through the group it was registered on.
    t.tree->removeParameterObserver(second);
    t.band->removeParameterObserver(onBand);
    t.b11->setValue(0.25f);
    t.a0->setValue(0.25f);
    // Only `first` remains. a0 is outside band, so band's observer would not have heard of that
    // write anyway.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 11", "first 0"}));
}

TEST(ParameterTree, IndexedParameterTextWithoutCallback)
{
    // An indexed parameter ranging from 0 to 2, with three value strings and no flags.
    auto mode = AUParameterTree::createParameter("mode", "Mode", 7, 0, 2, kAudioUnitParameterUnit_Indexed, std::nullopt,
                                                 0, std::vector<std::string>{"Off", "Soft", "Hard"});
    auto tree = AUParameterTree::createTree({mode});
    mode->setValue(2);
    // With no string callback, an indexed value picks its entry: 2 gives the third entry, Hard.
    EXPECT_EQ(mode->string(nullptr), "Hard");
    const AUValue outside = 5;
    // The value 5 has no entry, so the number itself is printed.
    EXPECT_EQ(mode->string(&outside), "5");
}

TEST(ParameterTreeConcurrency, ValuesSetFromManyThreadsWhileObserversChange)
{
    SmallTree t;
    std::atomic<AUValue> store{0};
    std::atomic<int> notified{0};
    // An atomic backs both observer and provider, so concurrent writes and reads meet only inside
    // the tree's own code.
    t.tree->setImplementorValueObserver([&](AUParameter*, AUValue v) { store = v; });
    t.tree->setImplementorValueProvider([&](AUParameter*) { return store.load(); });

    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                // Writer w always sets the w-th parameter of the depth-first list (a0, a1, b10 or
                // b11) and also reads a0.
                t.tree->allParameters()[std::size_t(w)]->setValue(float(i));
                (void)t.a0->value();
            }
        });
    // Meanwhile the main thread adds and removes a token observer 200 times, changing the observer
    // list while the writers run.
    for (int i = 0; i < 200; ++i) {
        auto token = t.tree->token([&](AUParameterAddress, AUValue) { ++notified; });
        t.tree->removeParameterObserver(token);
    }
    for (auto& writer : writers)
        writer.join();
    // Every writer's final write is 1999, so whichever store happens last leaves 1999 in the
    // store.
    EXPECT_EQ(store.load(), 1999.0f);
}
