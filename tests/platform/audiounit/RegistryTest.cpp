/*
 * Tests the audio component registry against bundle folders named by ORV_AUDIO_UNIT_PATH. It
 * covers searches with wildcards and flag masks over temporary bundles, instantiation of a
 * prebuilt fixture extension on a worker thread, and how long the principal object lives alongside
 * its unit. It also covers the AVAudioUnit node built from a search result and searches running
 * while the registry rescans. Helpers write Info.plist bundles, turn results into ordered name
 * lists, and look up counters exported by the fixture library once the registry has loaded it.
 */
#include "platform/audiounit/AVAudioUnitComponentManager.h"
#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/avfaudio/AVAudioUnit.h"

#include "tests/support/ComponentHost.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <future>
#include <thread>

using namespace platform;

namespace {

using orv::test::instantiateAndWait;
using orv::test::ScopedEnvironment;


// Builds one AudioComponents entry with version fixed at 1; flags are stored as given so each test
// can choose flags that exercise the mask.
PropertyList component(const char* type, const char* subtype, const char* manufacturer, const char* name,
                       std::int64_t flags)
{
    PropertyList::Dictionary entry;
    entry.set("type", PropertyList(type));
    entry.set("subtype", PropertyList(subtype));
    entry.set("manufacturer", PropertyList(manufacturer));
    entry.set("name", PropertyList(name));
    entry.set("version", PropertyList(1));
    entry.set("flags", PropertyList(flags));
    return PropertyList(entry);
}

// ASSERT_TRUE here returns only from this helper, so the calling test goes on and a failed write
// shows up as wrong search results.
void writeBundle(const std::filesystem::path& bundle, const std::string& library, PropertyList::Array components)
{
    std::filesystem::create_directories(bundle);
    PropertyList::Dictionary info;
    info.set("Library", PropertyList(library));
    info.set("EntryPoint", PropertyList("entry"));
    info.set("AudioComponents", PropertyList(std::move(components)));
    ASSERT_TRUE(PropertyList(info).writeToFile(bundle / "Info.plist"));
}

// Keeps the registry's order, so comparing against a list checks both which components matched and
// their order.
std::vector<std::string> names(const std::vector<AudioComponent>& components)
{
    std::vector<std::string> result;
    for (AudioComponent c : components)
        result.push_back(c->name);
    return result;
}

const std::filesystem::path fixtureFolder = std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "AudioUnits";

template <class Function>
Function fixtureFunction(const char* name)
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this returns
    // nullptr until the registry has instantiated a fixture unit; tests call it only after
    // instantiateAndWait.
    void* library = ::dlopen((fixtureFolder / "TestExtension.appex" / "libau_test_extension.so").c_str(),
                             RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

} // namespace

TEST(ComponentRegistry, SearchTableWildcardsMaskAndOrder)
{
    orv::test::TemporaryFolder folders;
    const auto a = folders.path() / "a";
    const auto b = folders.path() / "b";
    // b.appex is written before a.appex, yet every expected list puts First before Second, so
    // result order does not follow write order.
    writeBundle(a / "b.appex", "libb.so", {component("aumf", "ovVl", "LMBX", "LMBX: Second", 2)});
    writeBundle(a / "a.appex", "liba.so",
                {component("aumf", "ovVl", "LMBX", "LMBX: First", 0), component("aufx", "dlay", "ACME", "ACME: Delay", 3)});
    // A library path leading out of its bundle, a subtype longer than four characters and a bundle
    // with no Info.plist must each be absent from every expected list below.
    writeBundle(a / "evil.appex", "../libevil.so", {component("aumf", "ovVl", "LMBX", "EVIL: Escape", 2)});
    writeBundle(a / "broken.appex", "libc.so", {component("aumf", "toolong", "LMBX", "LMBX: Bad code", 0)});
    std::filesystem::create_directories(a / "no-info.appex");
    writeBundle(b / "c.appex", "libc.so", {component("aumf", "ovVl", "LMBX", "LMBX: Third", 6)});
    // The relative entry adds nothing to any list, and a's components come before b's, matching
    // the order the folders are listed in.
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", "relative/folder:" + a.string() + ":" + b.string());
    // Points user data into the temporary folder so the expected lists hold only the bundles
    // written here.
    ScopedEnvironment user("XDG_DATA_HOME", (folders.path() / "user").string());

    AudioComponentRegistry registry;
    // The built-in limiter leads every list it appears in, ahead of all bundle components.
    const std::string limiter = "Apple: AUPeakLimiter";
    // Fields are type, subtype, manufacturer, flags and mask; a zero code matches anything, and
    // flags match when component flags & mask equals wanted flags & mask. With flags 2 and mask 2,
    // Second (2) and Third (6 & 2 = 2) match but First (0) does not; with 6 and 6 only Third
    // matches.
    const struct {
        AudioComponentDescription description;
        std::vector<std::string> expected;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {limiter, "LMBX: First", "ACME: Delay", "LMBX: Second", "LMBX: Third"}},
        {{fourCC("aumf"), 0, 0, 0, 0}, {"LMBX: First", "LMBX: Second", "LMBX: Third"}},
        {{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 2, 0}, {"LMBX: First", "LMBX: Second", "LMBX: Third"}},
        {{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 2, 2}, {"LMBX: Second", "LMBX: Third"}},
        {{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 0, 2}, {"LMBX: First"}},
        {{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 6, 6}, {"LMBX: Third"}},
        {{0, 0, fourCC("ACME"), 0, 0}, {"ACME: Delay"}},
        {{fourCC("aufx"), 0, 0, 0, 0}, {limiter, "ACME: Delay"}},
        {{fourCC("aufx"), fourCC("lmtr"), fourCC("appl"), 0, 0}, {limiter}},
        {{fourCC("aumf"), fourCC("ovVl"), fourCC("XXXX"), 0, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(registry.components(c.description)), c.expected) << c.description.description();

    const auto found = registry.components({fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 0, 2});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->bundlePath, a / "a.appex");
    // The result carries the component's own flags from its Info.plist, not anything from the
    // query.
    EXPECT_EQ(found[0]->description.componentFlags, 0u);

    // A folder added later shows up only after a rescan.
    writeBundle(a / "d.appex", "libd.so", {component("aumf", "ovVl", "LMBX", "LMBX: Late", 0)});
    // Flags 0 with mask 2 would match Late too, but the count stays at First alone until rescan
    // reads the new bundle.
    EXPECT_EQ(registry.components({fourCC("aumf"), 0, 0, 0, 2}).size(), 1u);
    registry.rescan();
    EXPECT_EQ(names(registry.components({fourCC("aumf"), 0, 0, 0, 2})),
              (std::vector<std::string>{"LMBX: First", "LMBX: Late"}));
}

TEST(ComponentRegistry, BundleInstantiatedOnAWorkerThreadAndLoadedOnce)
{
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", fixtureFolder.string());
    AudioComponentRegistry registry;
    const AudioComponentDescription wanted{fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0};

    // Waits for the asynchronous completion and records the unit, the error and the thread it ran
    // on.
    const auto first = instantiateAndWait(registry, wanted);
    ASSERT_TRUE(first.unit) << (first.error ? first.error->description() : "");
    EXPECT_FALSE(first.error);
    // The completion runs off the test thread.
    EXPECT_NE(first.thread, std::this_thread::get_id());
    const auto factoryThread = fixtureFunction<std::size_t (*)()>("orvTestExtensionFactoryThread");
    const auto principalCount = fixtureFunction<int (*)()>("orvTestExtensionPrincipalCount");
    ASSERT_TRUE(factoryThread && principalCount);
    EXPECT_EQ(factoryThread(), std::hash<std::thread::id>{}(first.thread)); // the factory ran on the completion's thread

    EXPECT_EQ(first.unit->componentName(), "LMBX: Test Extension");
    EXPECT_EQ(first.unit->audioUnitName(), "Test Extension");
    EXPECT_EQ(first.unit->manufacturerName(), "LMBX");
    EXPECT_EQ(first.unit->componentVersion(), 7u);
    EXPECT_EQ(first.unit->componentDescription().componentFlags, 2u); // the registry's own description
    EXPECT_EQ(first.unit->midiOutputNames(), (std::vector<std::string>{"Test MIDI Out"}));
    // The view-controller request hands back the principal object, so a non-null value shows the
    // unit holds one.
    AUAudioUnitFactory* principal = nullptr;
    first.unit->requestViewController([&](AUAudioUnitFactory* viewController) { principal = viewController; });
    EXPECT_NE(principal, nullptr);

    // Taken after the first instantiation so the difference below counts only the second.
    const int principalsBefore = principalCount();
    const auto second = instantiateAndWait(registry, wanted);
    ASSERT_TRUE(second.unit);
    EXPECT_NE(second.unit, first.unit);
    EXPECT_EQ(principalCount(), principalsBefore + 1); // one principal object per instantiation
    EXPECT_EQ(registry.loadedLibraryCount(), 1u);      // one library load per process

    // The fixture's factory refuses this subtype, and its own error code and text reach the
    // completion unchanged.
    const auto refused = instantiateAndWait(registry, {fourCC("aumf"), fourCC("fail"), fourCC("LMBX"), 0, 0});
    EXPECT_FALSE(refused.unit);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, -4242);
    EXPECT_EQ(refused.error->localizedDescription, "The test unit refuses.");

    // The completion still runs, with no unit and kAudioUnitErr_FailedInitialization as the code.
    const auto missing = instantiateAndWait(registry, {fourCC("aumf"), fourCC("none"), fourCC("LMBX"), 0, 0});
    EXPECT_FALSE(missing.unit);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, kAudioUnitErr_FailedInitialization);
}

TEST(ComponentRegistry, ThePrincipalLivesAsLongAsItsUnitAndGoesOnTheMainQueue)
{
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", fixtureFolder.string());
    AudioComponentRegistry registry;
    // Runs tasks queued by earlier work so the later counts of 0 and 1 refer only to this unit's
    // release.
    MainQueue::drain();
    auto made = instantiateAndWait(registry, {fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0});
    ASSERT_TRUE(made.unit);
    const auto livingPrincipals = fixtureFunction<int (*)()>("orvTestExtensionLivingPrincipals");
    ASSERT_TRUE(livingPrincipals);
    // Baseline, since earlier tests in the process may have left principals alive.
    const int living = livingPrincipals();
    // Observes the unit without keeping it alive, so expired() shows the last strong reference is
    // gone.
    std::weak_ptr<AUAudioUnit> unit = made.unit;
    AUAudioUnitFactory* principal = nullptr;
    made.unit->requestViewController([&](AUAudioUnitFactory* viewController) { principal = viewController; });
    ASSERT_NE(principal, nullptr);

    // Copies of the unit keep the principal too; the last one lets both go, on the main queue.
    auto copy = made.unit;
    made.unit.reset();
    // The copy still holds the unit, so nothing has been queued yet.
    EXPECT_EQ(MainQueue::drain(), 0u);
    EXPECT_EQ(livingPrincipals(), living);
    copy.reset();
    EXPECT_TRUE(unit.expired()); // no host holds it any more
    // The unit is gone but its principal is not: the release waits on the main queue.
    EXPECT_EQ(livingPrincipals(), living);
    EXPECT_EQ(MainQueue::drain(), 1u);
    EXPECT_EQ(livingPrincipals(), living - 1);
}

TEST(ComponentRegistry, EffectNodeFromAsynchronousInstantiation)
{
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", fixtureFolder.string());
    // The shared registry may have scanned under another path earlier in the process; rescanning
    // makes it see the fixture folder.
    AudioComponentRegistry::shared().rescan();
    const AudioComponentDescription wanted{fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 2, 0};

    const auto components = AVAudioUnitComponentManager::shared().components(wanted);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0]->name(), "LMBX: Test Extension");
    EXPECT_EQ(components[0]->manufacturerName(), "LMBX");

    std::promise<std::shared_ptr<AVAudioUnit>> done;
    // The completion may run on another thread; the promise hands the node back, and the
    // ten-second wait keeps a hang from stalling the run.
    AVAudioUnit::instantiate(components[0]->audioComponentDescription(), kAudioComponentInstantiation_None,
                             [&](std::shared_ptr<AVAudioUnit> node, std::optional<NSError>) { done.set_value(node); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto node = future.get();
    ASSERT_TRUE(node);
    // An aumf component is expected to come back as an effect node.
    EXPECT_TRUE(std::dynamic_pointer_cast<AVAudioUnitEffect>(node));
    ASSERT_TRUE(node->auAudioUnit());
    // The raw handle points at the same object the shared pointer owns.
    EXPECT_EQ(node->audioUnit(), node->auAudioUnit().get());
    EXPECT_EQ(node->name(), "Test Extension");
    node->auAudioUnit()->setContextName("running in distribution host");
    EXPECT_EQ(node->auAudioUnit()->contextName(), "running in distribution host");
}

TEST(ComponentRegistryConcurrency, SearchesWhileRescanning)
{
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", fixtureFolder.string());
    AudioComponentRegistry registry;
    std::vector<std::thread> searchers;
    std::atomic<int> wrong{0};
    // Four searchers run 50 searches each during 50 rescans; each must find exactly one tstA
    // component, so a count of zero or two means a search saw the table mid-rebuild.
    for (int t = 0; t < 4; ++t)
        searchers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (registry.components({fourCC("aumf"), fourCC("tstA"), 0, 0, 0}).size() != 1)
                    ++wrong;
        });
    for (int i = 0; i < 50; ++i)
        registry.rescan();
    for (auto& searcher : searchers)
        searcher.join();
    EXPECT_EQ(wrong.load(), 0);
}
