/*
 * Tests a triple buffer that passes analysed spectrum frames from one writer to one reader. The
 * reader gets the newest complete frame, and a frame it still holds is left unchanged by later
 * publishes. Publishes with the wrong length or null arrays are refused, and publishing must
 * neither allocate nor lock. Two threaded tests poll the reader while frames are written, first by
 * a plain writer and then by the analyser, and check that every frame arrives whole and that
 * sequence numbers never go back.
 */
#include "src/audio/Analyzer.h"
#include "src/audio/AnalysisTripleBuffer.h"

#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Publishes a frame whose every value is `value`.
void publishUniform(AnalysisTripleBuffer& buffer, int bins, float value)
{
    // The same array serves as all three arrays, so uniform can check every one of them against a
    // single value.
    std::vector<float> values(static_cast<std::size_t>(bins), value);
    buffer.publish(values.data(), values.data(), values.data(), bins);
}

// True when every value of every array of the frame equals `value`.
bool uniform(const AnalysisTripleBuffer::Frame& frame, float value)
{
    for (int k = 0; k < frame.bins; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (frame.magnitudes[i] != value || frame.magnitudesNormalized[i] != value || frame.frequencies[i] != value)
            return false;
    }
    return true;
}

} // namespace

TEST(AnalysisTripleBuffer, ReaderTakesTheNewestCompleteFrame)
{
    AnalysisTripleBuffer buffer;
    buffer.prepare(4);
    // Nothing has been published since prepare, so there is no frame to hand out.
    EXPECT_EQ(buffer.latest(), nullptr);

    publishUniform(buffer, 4, 1.0f);
    const AnalysisTripleBuffer::Frame* first = buffer.latest();
    ASSERT_NE(first, nullptr);
    // Sequence numbers count accepted publishes starting from 1.
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_TRUE(uniform(*first, 1.0f));

    publishUniform(buffer, 4, 2.0f);
    publishUniform(buffer, 4, 3.0f);
    // The pointer taken before the two later publishes must still read 1.0 everywhere.
    EXPECT_TRUE(uniform(*first, 1.0f)) << "the frame in the reader's hands is never written";
    const AnalysisTripleBuffer::Frame* newest = buffer.latest();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->sequence, 3u) << "frames the reader missed are skipped";
    EXPECT_TRUE(uniform(*newest, 3.0f));
    // Without a new publish, latest keeps returning the same frame.
    EXPECT_EQ(buffer.latest(), newest);

    // A length of 3 and a set of null arrays are both refused, so the sequence stays at 3.
    publishUniform(buffer, 3, 9.0f); // too short for the prepared size: refused
    buffer.publish(nullptr, nullptr, nullptr, 4);
    EXPECT_EQ(buffer.latest()->sequence, 3u);

    buffer.prepare(8);
    EXPECT_EQ(buffer.latest(), nullptr) << "a new size forgets what was published";
}

TEST(AnalysisTripleBuffer, PublishingLeavesTheHeapAlone)
{
    ORV_REQUIRE_RT_PROBES();
    AnalysisTripleBuffer buffer;
    buffer.prepare(2049);
    std::vector<float> values(2049, 0.5f);
    // The counters start after prepare, so only the publishes below are counted.
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    for (int i = 0; i < 10; ++i)
        buffer.publish(values.data(), values.data(), values.data(), 2049);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

TEST(AnalysisTripleBufferConcurrency, FramesArriveWholeAndInOrder)
{
    constexpr int kBins = 2049;
    constexpr int kFrames = 3000;
    AnalysisTripleBuffer buffer;
    buffer.prepare(kBins);
    std::atomic<bool> done{false};

    // Frame i is filled with the value i, so every value of an accepted frame should equal its
    // sequence number.
    std::thread writer([&] {
        std::vector<float> values(kBins);
        for (int i = 1; i <= kFrames; ++i) {
            std::fill(values.begin(), values.end(), static_cast<float>(i));
            buffer.publish(values.data(), values.data(), values.data(), kBins);
        }
        done.store(true);
    });

    std::uint64_t lastSeen = 0;
    int torn = 0;
    int backwards = 0;
    for (;;) {
        // Reading done before latest ensures that the last poll happens after the final publish,
        // so lastSeen must reach kFrames.
        const bool finished = done.load();
        if (const AnalysisTripleBuffer::Frame* frame = buffer.latest()) {
            // Values that differ from the sequence mean the frame mixes data from two publishes.
            if (!uniform(*frame, static_cast<float>(frame->sequence)))
                ++torn;
            if (frame->sequence < lastSeen)
                ++backwards;
            lastSeen = frame->sequence;
        }
        if (finished)
            break;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(lastSeen, static_cast<std::uint64_t>(kFrames)) << "the last frame is the one left to read";
}

TEST(AnalysisTripleBufferConcurrency, EditorReadsTheAnalyserWhileItRuns)
{
    std::unique_ptr<SPECTRO::Analyzer> analyzer;
    {
        orv::test::PrintCapture quiet;
        // A 1024 frame size, 2 and 48000 Hz; the PrintCapture scope silences output during
        // construction.
        analyzer = std::make_unique<SPECTRO::Analyzer>(1024, 2, 48000.0f);
    }
    analyzer->setChromatic(true);
    analyzer->reset();
    std::atomic<bool> done{false};

    std::thread render([&] {
        std::vector<float> left(256), right(256);
        double phase = 0.0;
        for (int block = 0; block < 400; ++block) {
            // A tone whose level changes every block, so consecutive frames differ.
            const double level = 0.1 + 0.8 * ((block * 7) % 11) / 10.0;
            for (std::size_t i = 0; i < left.size(); ++i, phase += 0.07) {
                left[i] = static_cast<float>(level * std::sin(phase));
                right[i] = static_cast<float>(0.3 * level * std::cos(3.1 * phase));
            }
            analyzer->process(left.data(), right.data(), 256);
        }
        done.store(true);
    });

    int frames = 0;
    int inconsistent = 0;
    for (;;) {
        const bool finished = done.load();
        if (const AnalysisTripleBuffer::Frame* frame = analyzer->latestSpectrum()) {
            ++frames;
            // Within one analysed frame every bin is divided by the same maximum.
            float ratio = 0.0f;
            for (int k = 0; k < frame->bins; ++k) {
                const float magnitude = frame->magnitudes[static_cast<std::size_t>(k)];
                // Bins below 1 are skipped so that tiny magnitudes do not inflate the ratio's
                // rounding error.
                if (magnitude < 1.0f)
                    continue;
                const float r = frame->magnitudesNormalized[static_cast<std::size_t>(k)] / magnitude;
                if (ratio == 0.0f)
                    ratio = r;
                else if (std::fabs(r - ratio) > 1e-5f * ratio)
                    ++inconsistent;
            }
        }
        if (finished)
            break;
    }
    render.join();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(inconsistent, 0);
    ASSERT_NE(analyzer->latestSpectrum(), nullptr);
    // 400 blocks of 256 samples give 102400 samples, and 102400 / 512 = 200 frames.
    EXPECT_EQ(analyzer->latestSpectrum()->sequence, 200u) << "one analysed frame per hop of 512 samples";
}
