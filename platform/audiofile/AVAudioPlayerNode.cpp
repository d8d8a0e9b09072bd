#include "platform/audiofile/AVAudioPlayerNode.h"

#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AudioOutput.h"
#include "platform/foundation/ThreadLabels.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// Frames the decoder reads in one go; the ring takes them only when it has room for all.
constexpr std::uint32_t kDecodeFrames = 1024;

} // namespace

AVAudioPlayerNode::AVAudioPlayerNode() : ring_(std::size_t(kRingChannels) * kRingFrames, 0.0f)
{
    converter_.prepare(kRingChannels);
    decoder_ = std::thread([this] { decodeLoop(); });
}

AVAudioPlayerNode::~AVAudioPlayerNode()
{
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_all();
    decoder_.join();
}

std::optional<AVAudioFormat> AVAudioPlayerNode::defaultOutputFormat(AVAudioNodeBus bus) const
{
    if (bus != 0)
        return std::nullopt;
    return AVAudioFormat(AudioOutput::kDefaultSampleRate, AudioOutput::kChannelCount);
}

void AVAudioPlayerNode::scheduleFile(const std::shared_ptr<AVAudioFile>& file, const std::optional<AVAudioTime>& when,
                                     CompletionHandler completion)
{
    OutcomeHandler handler;
    if (completion)
        handler = [completion = std::move(completion)](const FileOutcome&) { completion(); };
    scheduleFileWithOutcome(file, when, std::move(handler));
}

void AVAudioPlayerNode::scheduleFileWithOutcome(const std::shared_ptr<AVAudioFile>& file,
                                                const std::optional<AVAudioTime>&, OutcomeHandler completion)
{
    ORV_ASSERT_NOT_RENDER_THREAD();
    {
        std::lock_guard lock(mutex_);
        if (file)
            scheduled_.push_back(Segment{file, std::move(completion), nullptr, 0});
        else
            completionsDue_.push_back(
                {std::move(completion),
                 FileOutcome{0, false,
                             NSError{NSOSStatusErrorDomain, kAudio_ParamError, "No file was given to play"}}});
    }
    wake_.notify_all();
}

void AVAudioPlayerNode::run(const std::vector<DueCompletion>& due)
{
    for (const DueCompletion& entry : due)
        if (entry.completion)
            entry.completion(entry.outcome);
}

void AVAudioPlayerNode::play() { playing_.store(true, std::memory_order_seq_cst); }

void AVAudioPlayerNode::pause() { playing_.store(false, std::memory_order_seq_cst); }

void AVAudioPlayerNode::stop()
{
    ORV_ASSERT_NOT_RENDER_THREAD();
    // Once no render call runs any more, none reads the ring until play(): it can be emptied here.
    playing_.store(false, std::memory_order_seq_cst);
    if (AVAudioEngine* owner = engine())
        owner->waitUntilRenderIsIdle();
    std::vector<DueCompletion> ended;
    {
        std::unique_lock lock(mutex_);
        // Completions the decoder thread is handing out right now finish first, so that every
        // completion of what was scheduled before the stop has run when stop() returns.
        delivered_.wait(lock, [this] { return !delivering_; });
        ++generation_;
        stops_.fetch_add(1, std::memory_order_release);
        ended.swap(completionsDue_);
        for (Segment& segment : scheduled_)
            ended.push_back({std::move(segment.completion), FileOutcome{segment.framesRead, true, std::nullopt}});
        scheduled_.clear();
        readIndex_.store(writeIndex_.load(std::memory_order_relaxed), std::memory_order_release);
    }
    wake_.notify_all();
    run(ended);
}

std::uint32_t AVAudioPlayerNode::bufferedFrameCount() const
{
    return std::uint32_t(writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_acquire));
}

bool AVAudioPlayerNode::hasFramesToRead() const
{
    std::lock_guard lock(mutex_);
    return !scheduled_.empty();
}

void AVAudioPlayerNode::decodeLoop()
{
    std::vector<std::vector<float>> source;
    std::vector<float*> sourceChannels;
    std::unique_lock lock(mutex_);
    while (true) {
        if (!completionsDue_.empty()) {
            std::vector<DueCompletion> due;
            due.swap(completionsDue_);
            delivering_ = true;
            lock.unlock();
            run(due);
            lock.lock();
            delivering_ = false;
            delivered_.notify_all();
            continue;
        }
        if (quitting_)
            return;
        if (scheduled_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::uint64_t write = writeIndex_.load(std::memory_order_relaxed);
        const std::uint64_t room = kRingFrames - (write - readIndex_.load(std::memory_order_acquire));
        if (room < kDecodeFrames) {
            // The render thread frees room at the pace of playback and cannot signal: look again soon.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }

        Segment& segment = scheduled_.front();
        const double rate = segment.file->sampleRate();
        if (rate != ringRate_.load(std::memory_order_relaxed) && write != readIndex_.load(std::memory_order_acquire)) {
            // The ring still holds frames of another rate, which the render side takes at the pace
            // of playback without a signal: look again soon.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }

        // Read one block without the lock; stop() may end the file meanwhile (a new generation).
        const std::uint64_t generation = generation_;
        std::shared_ptr<AVAudioFile> file = segment.file;
        std::unique_ptr<AVAudioFile> reader = std::move(segment.reader);
        lock.unlock();
        std::uint32_t frames = 0;
        bool ended = false;
        std::optional<NSError> failure;
        std::uint32_t channels = 1;
        try {
            if (!reader)
                reader = file->newReader(); // the file that was opened, whatever is at its path now
            channels = std::max<std::uint32_t>(1, reader->channelCount());
            source.resize(channels);
            sourceChannels.resize(channels);
            for (std::uint32_t c = 0; c < channels; ++c) {
                source[c].resize(kDecodeFrames);
                sourceChannels[c] = source[c].data();
            }
            frames = reader->read(sourceChannels.data(), kDecodeFrames);
            ended = frames < kDecodeFrames;
        } catch (const NSErrorException& error) {
            frames = 0;
            ended = true; // an unreadable file ends here; its completion still runs
            failure = error.error();
        } catch (const std::exception& error) {
            frames = 0;
            ended = true;
            failure = NSError{NSOSStatusErrorDomain, kAudioFileUnspecifiedError, error.what()};
        }
        lock.lock();
        if (generation != generation_)
            continue; // stopped while reading: the file is over and its completion already due

        for (std::uint32_t c = 0; c < kRingChannels; ++c) {
            const float* from = source.empty() ? nullptr : source[std::min(c, channels - 1)].data();
            float* ring = ringChannel(c);
            for (std::uint32_t i = 0; i < frames; ++i)
                ring[(write + i) % kRingFrames] = from[i];
        }
        ringRate_.store(rate, std::memory_order_relaxed); // published with the frames
        writeIndex_.store(write + frames, std::memory_order_release);
        Segment& current = scheduled_.front();
        current.framesRead += frames;
        if (ended) {
            completionsDue_.push_back(
                {std::move(current.completion), FileOutcome{current.framesRead, false, std::move(failure)}});
            scheduled_.pop_front();
        } else {
            current.reader = std::move(reader);
        }
    }
}

void AVAudioPlayerNode::takeFromRing(float* const* to, std::uint32_t channels, std::uint32_t frameCount) noexcept
{
    const std::uint64_t read = readIndex_.load(std::memory_order_relaxed);
    const std::uint64_t available = renderWriteIndex_ - read;
    const auto frames = std::uint32_t(std::min<std::uint64_t>(frameCount, available));
    const auto start = std::uint32_t(read % kRingFrames);
    const std::uint32_t first = std::min(frames, kRingFrames - start);
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* from = ringChannel(std::min(c, kRingChannels - 1));
        std::memcpy(to[c], from + start, first * sizeof(float));
        std::memcpy(to[c] + first, from, (frames - first) * sizeof(float));
        std::fill(to[c] + frames, to[c] + frameCount, 0.0f);
    }
    readIndex_.store(read + frames, std::memory_order_release);
}

AUAudioUnitStatus AVAudioPlayerNode::pullFromRing(void* context, float* const* into, std::uint32_t frameCount) noexcept
{
    static_cast<AVAudioPlayerNode*>(context)->takeFromRing(into, kRingChannels, frameCount);
    return noErr;
}

AUAudioUnitStatus AVAudioPlayerNode::render(AVAudioRenderGraph&, const AVAudioRenderConnection& connection,
                                            const AudioTimeStamp&, AUAudioFrameCount frameCount,
                                            AudioBufferList& output) noexcept
{
    if (!playing_.load(std::memory_order_acquire)) {
        silence(output, frameCount);
        return noErr;
    }
    float* to[AVAudioRateConverter::kMaximumChannels];
    const std::uint32_t channels = std::min(output.mNumberBuffers, AVAudioRateConverter::kMaximumChannels);
    for (std::uint32_t c = 0; c < channels; ++c)
        to[c] = static_cast<float*>(output.mBuffers[c].mData);

    // The frames this call may take, and their rate, which the decoder changes only while the ring
    // is empty and stores before the frames.
    renderWriteIndex_ = writeIndex_.load(std::memory_order_acquire);
    const double fileRate = ringRate_.load(std::memory_order_relaxed);
    const double outputRate = connection.format.sampleRate();
    const double ratio = fileRate > 0 && outputRate > 0 && fileRate != outputRate ? fileRate / outputRate : 0;
    // What the converter holds belongs to a stream that a stop ended or that ran at another ratio.
    if (const std::uint64_t stops = stops_.load(std::memory_order_acquire);
        stops != convertedStops_ || ratio != convertedRatio_) {
        converter_.reset();
        convertedStops_ = stops;
        convertedRatio_ = ratio;
    }
    if (ratio == 0) {
        takeFromRing(to, channels, frameCount);
        return noErr;
    }
    const std::uint32_t converted = std::min(channels, kRingChannels);
    converter_.render(ratio, frameCount, to, converted, false, &AVAudioPlayerNode::pullFromRing, this);
    for (std::uint32_t c = converted; c < channels; ++c)
        std::memcpy(to[c], to[converted - 1], frameCount * sizeof(float));
    return noErr;
}

} // namespace platform
