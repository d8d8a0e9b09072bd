#include "platform/audiofile/AVAudioPlayerNode.h"

#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AudioOutput.h"
#include "platform/foundation/ThreadLabels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace platform {
namespace {

// Frames the decoder reads in one go; the ring takes them only when it has room for all.
constexpr std::uint32_t kDecodeFrames = 1024;

// Stream frames first … first + count − 1 of one channel, from the ring channel `from` (`fromFrames`
// long) into `to` (`toFrames` long); frame i of the stream lies at i % the length of each.
void copyRingFrames(const float* from, std::uint32_t fromFrames, float* to, std::uint32_t toFrames, std::uint64_t first,
                    std::uint64_t count) noexcept
{
    for (std::uint64_t i = first, end = first + count; i < end;) {
        const auto source = std::uint32_t(i % fromFrames), target = std::uint32_t(i % toFrames);
        const auto frames = std::uint32_t(std::min<std::uint64_t>({end - i, fromFrames - source, toFrames - target}));
        std::memcpy(to + target, from + source, frames * sizeof(float));
        i += frames;
    }
}

// Writes `count` (at most `ringFrames`) frames of `from` into the ring channel `ring` as stream
// frames first … first + count − 1.
void writeRingFrames(const float* from, float* ring, std::uint32_t ringFrames, std::uint64_t first,
                     std::uint32_t count) noexcept
{
    const auto start = std::uint32_t(first % ringFrames);
    const std::uint32_t head = std::min(count, ringFrames - start);
    std::memcpy(ring + start, from, head * sizeof(float));
    std::memcpy(ring, from + head, (count - head) * sizeof(float));
}

} // namespace

AVAudioPlayerNode::Ring::Ring(std::uint32_t frameCount)
    : frames(frameCount), samples(std::size_t(kRingChannels) * frameCount, 0.0f)
{
}

std::uint64_t AVAudioPlayerNode::ringFrameCount(double fileRate, double outputRate, std::uint32_t framesPerRender)
{
    const double lowest = AVAudioRenderGraph::kMinimumSampleRate, highest = AVAudioRenderGraph::kMaximumSampleRate;
    // A file rate the engine does not render counts as the widest ratio it does, so the ring is
    // never short. An output runs at whatever rate it runs, below the engine's rates too (the
    // output node converts the mixer's): only a rate that is none counts as the engine's lowest.
    const double file = fileRate >= lowest && fileRate <= highest ? fileRate : highest;
    const double output = outputRate > 0 && std::isfinite(outputRate) ? outputRate : lowest;
    const double largest = framesPerRender > 0 ? framesPerRender : AVAudioRenderGraph::kMaximumFramesToRender;
    // The decoder fills the ring in whole blocks, so it may stop up to one block short of full;
    // each converter on the way looks a couple of its frames ahead, up to a block of the file's.
    const double frames = std::ceil(largest * file / output) + kReadAheadFrames + 2 * kDecodeFrames;
    // Beyond what a ring's indices hold, any count says as much (and stays one a count holds).
    return std::uint64_t(std::min(frames, double(kMaximumRingFrames) + 1));
}

AVAudioPlayerNode::AVAudioPlayerNode()
    : ring_(new Ring(std::uint32_t(ringFrameCount(AudioOutput::kDefaultSampleRate, AudioOutput::kDefaultSampleRate))))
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
    delete ring_.load(std::memory_order_relaxed);
}

std::optional<AVAudioFormat> AVAudioPlayerNode::defaultOutputFormat(AVAudioNodeBus bus) const
{
    if (bus != 0)
        return std::nullopt;
    return AVAudioFormat(AudioOutput::kDefaultSampleRate, AudioOutput::kChannelCount);
}

void AVAudioPlayerNode::setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format)
{
    learnOutputRate();
    AVAudioNode::setOutputFormatForBus(bus, format);
}

void AVAudioPlayerNode::allocateRenderResources(AUAudioFrameCount) { learnOutputRate(); }

void AVAudioPlayerNode::learnOutputRate()
{
    AVAudioEngine* owner = engine();
    if (!owner)
        return;
    // However a file's frames reach the output, one render of it takes them at this rate over the
    // file's, as many as the output renders at once times that.
    const double rate = owner->outputSampleRate();
    const std::uint32_t frames = owner->outputMaximumFramesPerRender();
    // The decoder looks at both whenever it may read ahead; woken, it resizes the ring at once.
    const bool rateChanged = outputRate_.exchange(rate, std::memory_order_relaxed) != rate;
    if (outputFrames_.exchange(frames, std::memory_order_relaxed) != frames || rateChanged)
        wake_.notify_all();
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
    playing_.store(false, std::memory_order_seq_cst);
    std::vector<DueCompletion> ended;
    {
        std::unique_lock lock(mutex_);
        // Completions the decoder thread is handing out right now finish first, so that every
        // completion of what was scheduled before the stop has run when stop() returns. A stop
        // from one of them, on that thread, cannot wait for them: the rest run once it returns.
        const bool fromCompletion = std::this_thread::get_id() == decoder_.get_id();
        delivered_.wait(lock, [&] { return !delivering_ || fromCompletion; });
        ++generation_;
        ended.swap(completionsDue_);
        for (Segment& segment : scheduled_)
            ended.push_back({std::move(segment.completion), FileOutcome{segment.framesRead, true, std::nullopt}});
        scheduled_.clear();
        // The read index stays the render thread's: play() may be called on another thread at any
        // moment, so a render call may be taking frames right now, and whatever stop() wrote there
        // that call would write over. The render thread drops the frames itself at its next call,
        // and the converter's pending frames with them.
        droppedIndex_.store(writeIndex_.load(std::memory_order_relaxed), std::memory_order_seq_cst);
        // A call under way may have missed the drop, and go on reading the ring where the decoder,
        // which waits for the lock, would write next: it ends first.
        awaitRenderCallUnderWay();
    }
    wake_.notify_all();
    run(ended);
}

void AVAudioPlayerNode::awaitRenderCallUnderWay() const
{
    // renderCalls_ is odd while a render call is under way; while nothing renders this takes nothing.
    if (const std::uint64_t calls = renderCalls_.load(std::memory_order_seq_cst); calls % 2 != 0)
        while (renderCalls_.load(std::memory_order_seq_cst) == calls)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::uint64_t AVAudioPlayerNode::untakenIndex() const
{
    return std::max(readIndex_.load(std::memory_order_acquire), droppedIndex_.load(std::memory_order_acquire));
}

std::uint32_t AVAudioPlayerNode::bufferedFrameCount() const
{
    // Where the untaken frames begin first: the write index only grows, and is never behind it.
    const std::uint64_t untaken = untakenIndex();
    return std::uint32_t(writeIndex_.load(std::memory_order_acquire) - untaken);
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
        Segment& segment = scheduled_.front();
        const double rate = segment.file->sampleRate();
        if (rate != ringRate_.load(std::memory_order_relaxed) && write != untakenIndex()) {
            // The ring still holds frames of another rate, which the render side takes at the pace
            // of playback without a signal: look again soon.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }
        // Before the engine's output is known nothing renders the node: the ring then reads ahead
        // as for an output at the file's own rate, rendering one pull of the graph at a time.
        const double outputRate = outputRate_.load(std::memory_order_relaxed);
        const std::uint64_t frames =
            ringFrameCount(rate, outputRate > 0 ? outputRate : rate, outputFrames_.load(std::memory_order_relaxed));
        if (frames != ring_.load(std::memory_order_relaxed)->frames && write - untakenIndex() <= frames
            && !resizeRing(frames)) {
            // No ring holds what one render takes of the file (an absurd render size): the file ends
            // here with an error, as one that cannot be read does, and the process goes on.
            completionsDue_.push_back(
                {std::move(segment.completion),
                 FileOutcome{segment.framesRead, false,
                             NSError{NSOSStatusErrorDomain, kAudioFileUnspecifiedError,
                                     "There is no memory to read the file ahead for the output's largest render"}}});
            scheduled_.pop_front();
            continue;
        }
        const std::uint64_t room = ring_.load(std::memory_order_relaxed)->frames - (write - untakenIndex());
        if (room < kDecodeFrames) {
            // The render thread frees room at the pace of playback and cannot signal: look again soon.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }

        // Read one block without the lock; stop() may end the file meanwhile (a new generation).
        const std::uint64_t generation = generation_;
        std::shared_ptr<AVAudioFile> file = segment.file;
        std::unique_ptr<AVAudioFile> reader = std::move(segment.reader);
        lock.unlock();
        std::uint32_t decoded = 0;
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
            decoded = reader->read(sourceChannels.data(), kDecodeFrames);
            ended = decoded < kDecodeFrames;
            // A read that met the cut or damaged data returned the frames before it and leaves the
            // error to the next read: these frames play, and the file ends with that error.
            if (ended && decoded > 0)
                reader->read(sourceChannels.data(), 0);
        } catch (const NSErrorException& error) {
            ended = true; // an unreadable file ends here, keeping what it read; its completion still runs
            failure = error.error();
        } catch (const std::exception& error) {
            ended = true;
            failure = NSError{NSOSStatusErrorDomain, kAudioFileUnspecifiedError, error.what()};
        }
        lock.lock();
        if (generation != generation_)
            continue; // stopped while reading: the file is over and its completion already due

        // Only this thread replaces the ring, and it held the lock throughout but for the read.
        Ring& ring = *ring_.load(std::memory_order_relaxed);
        for (std::uint32_t c = 0; c < kRingChannels && decoded > 0; ++c)
            writeRingFrames(source[std::min(c, channels - 1)].data(), ring.channel(c), ring.frames, write, decoded);
        ringRate_.store(rate, std::memory_order_relaxed); // published with the frames
        writeIndex_.store(write + decoded, std::memory_order_release);
        Segment& current = scheduled_.front();
        current.framesRead += decoded;
        if (ended) {
            completionsDue_.push_back(
                {std::move(current.completion), FileOutcome{current.framesRead, false, std::move(failure)}});
            scheduled_.pop_front();
        } else {
            current.reader = std::move(reader);
        }
    }
}

bool AVAudioPlayerNode::resizeRing(std::uint64_t frames)
{
    if (frames > kMaximumRingFrames)
        return false;
    std::unique_ptr<Ring> fresh;
    try {
        fresh = std::make_unique<Ring>(std::uint32_t(frames));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Ring* old = ring_.load(std::memory_order_relaxed);
    // The render thread may take frames meanwhile, never more than were written: whatever it has
    // not taken yet is copied.
    const std::uint64_t read = untakenIndex();
    const std::uint64_t write = writeIndex_.load(std::memory_order_relaxed);
    for (std::uint32_t c = 0; c < kRingChannels; ++c)
        copyRingFrames(old->channel(c), old->frames, fresh->channel(c), fresh->frames, read, write - read);
    ring_.store(fresh.release(), std::memory_order_seq_cst);
    // A render call that began before the store may still copy out of the old ring; one that
    // begins after it finds the new one.
    awaitRenderCallUnderWay();
    delete old;
    return true;
}

void AVAudioPlayerNode::takeFromRing(float* const* to, std::uint32_t channels, std::uint32_t frameCount) noexcept
{
    // A ring that runs dry pads with silence, which the converter takes as frames: an underrun is
    // a gap at the output, and the file goes on from where it was, at its own pitch.
    const std::uint64_t read = readIndex_.load(std::memory_order_relaxed);
    const std::uint64_t available = renderWriteIndex_ > read ? renderWriteIndex_ - read : 0;
    const auto frames = std::uint32_t(std::min<std::uint64_t>(frameCount, available));
    Ring& ring = *renderRing_;
    const auto start = std::uint32_t(read % ring.frames);
    const std::uint32_t first = std::min(frames, ring.frames - start);
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* from = ring.channel(std::min(c, kRingChannels - 1));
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
    // Odd while the call runs: the decoder frees a ring it replaced only once no call holds it.
    struct RenderCall {
        explicit RenderCall(std::atomic<std::uint64_t>& calls) : calls_(calls)
        {
            calls_.fetch_add(1, std::memory_order_seq_cst);
        }
        ~RenderCall() { calls_.fetch_add(1, std::memory_order_seq_cst); }
        std::atomic<std::uint64_t>& calls_;
    } const call(renderCalls_);
    if (!playing_.load(std::memory_order_acquire)) {
        silence(output, frameCount);
        return noErr;
    }
    float* to[AVAudioRateConverter::kMaximumChannels];
    const std::uint32_t channels = std::min(output.mNumberBuffers, AVAudioRateConverter::kMaximumChannels);
    for (std::uint32_t c = 0; c < channels; ++c)
        to[c] = static_cast<float*>(output.mBuffers[c].mData);

    // Frames a stop() dropped are passed over, and what the converter holds of them forgotten. One
    // value says both, so that no call can forget the converter's frames and then take more of
    // the dropped ones. stop() waits for a call that began before it stored the value.
    const std::uint64_t dropped = droppedIndex_.load(std::memory_order_seq_cst);
    const bool stopped = dropped != convertedDrop_;
    if (stopped) {
        convertedDrop_ = dropped;
        if (readIndex_.load(std::memory_order_relaxed) < dropped)
            readIndex_.store(dropped, std::memory_order_release);
    }
    // The frames this call may take, and their rate, which the decoder changes only while the ring
    // is empty and stores before the frames. The write index is never behind the dropped one.
    renderWriteIndex_ = writeIndex_.load(std::memory_order_acquire);
    // Loaded after the write index, the ring holds the frames up to it, whichever ring it is: the
    // decoder copies what is read ahead into a new ring before it publishes it, and from then on
    // writes into the new one only.
    renderRing_ = ring_.load(std::memory_order_seq_cst);
    const double fileRate = ringRate_.load(std::memory_order_relaxed);
    const double outputRate = connection.format.sampleRate();
    const double ratio = fileRate > 0 && outputRate > 0 && fileRate != outputRate ? fileRate / outputRate : 0;
    // What the converter holds belongs to a stream that a stop ended or that ran at another ratio.
    if (stopped || ratio != convertedRatio_) {
        converter_.reset();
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
