#pragma once
// What the host-side tests do with the component registry: the plug-in's description as hosts
// search for it, a registry that sees a folder of bundles, and an asynchronous instantiation
// waited for on the calling thread. For suites that link the audio-unit layer.

#include "platform/audiounit/AudioComponentRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orv::test {

// The plug-in's component as the container searches for it: its type, subtype and manufacturer,
// with the flags' bit 1 set.
inline const platform::AudioComponentDescription kOrvZelkPro{platform::fourCC("aumf"), platform::fourCC("ovVl"),
                                                            platform::fourCC("LMBX"), 2, 0};

// The shared registry, scanned again with `folder` as its search folder (ORV_AUDIO_UNIT_PATH).
inline platform::AudioComponentRegistry& registrySearching(const std::filesystem::path& folder)
{
    ::setenv("ORV_AUDIO_UNIT_PATH", folder.c_str(), 1);
    auto& registry = platform::AudioComponentRegistry::shared();
    registry.rescan();
    return registry;
}

// What an asynchronous instantiation handed its completion.
struct Instantiation {
    std::shared_ptr<platform::AUAudioUnit> unit;
    std::optional<platform::NSError> error;
    std::thread::id thread; // the completion's thread
    bool onMainThread = true;
    // With EditorRequest::onCompletion: the unit's view controller, asked for on the completion's
    // thread as the container asks for it.
    platform::AUAudioUnitFactory* editor = nullptr;
};

enum class EditorRequest { none, onCompletion };

// Instantiates `description` through `registry` and waits for the completion; one that does not
// come within 30 seconds is a test failure (and an empty result).
inline Instantiation instantiateAndWait(platform::AudioComponentRegistry& registry,
                                        const platform::AudioComponentDescription& description,
                                        EditorRequest editor = EditorRequest::none)
{
    struct Waiting {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Instantiation result;
    };
    // Shared with the completion, so that a completion arriving after the wait gave up finds it.
    auto waiting = std::make_shared<Waiting>();
    registry.instantiate(description, platform::kAudioComponentInstantiation_None,
                         [waiting, editor](std::shared_ptr<platform::AUAudioUnit> unit,
                                           std::optional<platform::NSError> error) {
                             platform::AUAudioUnitFactory* viewController = nullptr;
                             if (unit && editor == EditorRequest::onCompletion)
                                 unit->requestViewController(
                                     [&](platform::AUAudioUnitFactory* made) { viewController = made; });
                             std::lock_guard lock(waiting->mutex);
                             waiting->result = {std::move(unit), std::move(error), std::this_thread::get_id(),
                                                platform::MainQueue::isMainThread(), viewController};
                             waiting->finished = true;
                             waiting->done.notify_one();
                         });
    std::unique_lock lock(waiting->mutex);
    if (!waiting->done.wait_for(lock, std::chrono::seconds(30), [&] { return waiting->finished; })) {
        ADD_FAILURE() << "the instantiation did not complete";
        return {};
    }
    return std::move(waiting->result);
}

} // namespace orv::test
