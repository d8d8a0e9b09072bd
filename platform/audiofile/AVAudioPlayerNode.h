#pragma once
// A node that plays scheduled audio files, one after the other, without a gap between files of
// one rate.
//
// A decoder thread of the node's own reads the scheduled files ahead of the render thread into a
// lock-free ring; the render thread only copies out of that ring (silence while paused, stopped or
// when the ring runs dry). Each file is read from its start with a reader of its own, the
// encoder's priming and padding trimmed, so a file scheduled right after itself loops seamlessly.
//
// The ring holds what the output's largest render takes of the file, which grows with the render's
// size and with the file's rate over the engine's output rate (96 times the render at 768 kHz into
// 8 kHz, 192 times into an output at 4 kHz, below the rates the nodes take), and kReadAheadFrames
// beyond that. The decoder thread sizes it for the file it reads and the output's rate and largest
// render, which the node learns when it is connected, keeping the frames it holds, and frees a ring
// it replaced once no render call can still hold it. A ring that cannot be had (more frames than
// its indices hold, or memory the system refuses, for an absurd render size) ends the file with an
// error, as a file that cannot be read ends, and the old ring stays. A ring that runs dry all the
// same (a decoder slower than real time) is a gap of silence at the output, after which the file
// goes on where it was, at its own pitch.
//
// A file's completion handler runs once when the node has finished with the file: on the decoder
// thread when its last frame has been handed to the render side or the file cannot be read, nor
// read ahead (no ring holds what a render takes of it); on the thread that calls stop() when the
// stop ends it, before stop() returns (together with any completion still waiting for the decoder
// thread). A completion may call stop(), play() and scheduleFile() on its node, but must not wait
// for a thread that calls stop() on it, which waits for the completion. A completion given to
// scheduleFileWithOutcome() also learns what became of the file: how many of its frames reached the
// render side, whether a stop ended it and why it could not be read to its end — a file that cannot
// be read ends at once, having played nothing, and whoever schedules it again would loop without
// progress.
//
// A file plays at its own speed whatever the node's output format (the format of its connection):
// the ring holds the file's first two channels (a mono file in both) at the file's rate, and the
// render side converts that rate to the output's, in memory sized when the node is made. The ring
// holds one rate at a time, so a file of another rate than the one before it is read ahead once
// the render side has taken what is left of that one: between two such files the output has a gap
// of silence, the rest of the render that took the first one's last frame and the decoder's
// reading of the second (about one render at the engine's size). The application never meets it:
// it loops one file, and a file it loads while playing follows a stop.

#include "platform/audiofile/AVAudioFile.h"
#include "platform/avfaudio/AVAudioNode.h"
#include "platform/avfaudio/AVAudioRateConverter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

class AVAudioPlayerNode : public AVAudioNode {
public:
    using CompletionHandler = std::function<void()>;
    // What became of one scheduled file.
    struct FileOutcome {
        std::uint64_t framesRead = 0; // frames of the file handed to the render side
        bool stopped = false; // stop() ended it
        std::optional<NSError> error; // why it was not read to its end, when it was not
    };
    using OutcomeHandler = std::function<void(const FileOutcome&)>;
    // Frames the decoder reads ahead beyond what one render takes: about three quarters of a
    // second at 44.1 kHz.
    static constexpr std::uint32_t kReadAheadFrames = 32768;
    static constexpr std::uint32_t kRingChannels = 2;
    // The most frames a ring's indices hold.
    static constexpr std::uint64_t kMaximumRingFrames = std::numeric_limits<std::uint32_t>::max();
    // The frames the ring holds for a file at `fileRate` played by an engine whose output runs at
    // `outputRate` and renders at most `framesPerRender` frames a call (0: as many as one pull of
    // the render graph): one such render at that ratio, kReadAheadFrames, and room for the
    // decoder's blocks and the converters' look-ahead; more than kMaximumRingFrames when no ring
    // holds that many. [any thread]
    static std::uint64_t ringFrameCount(double fileRate, double outputRate,
                                        std::uint32_t framesPerRender = AVAudioRenderGraph::kMaximumFramesToRender);

    AVAudioPlayerNode();
    ~AVAudioPlayerNode() override;

    NSUInteger numberOfOutputs() const override { return 1; } // [any thread]
    std::string nodeName() const override { return "AVAudioPlayerNode"; } // [any thread]

    // Queues `file` to play after whatever is scheduled already (`when` must be empty: no timed
    // starts). `completion` may be empty. [any thread but the render thread]
    void scheduleFile(const std::shared_ptr<AVAudioFile>& file, const std::optional<AVAudioTime>& when,
                      CompletionHandler completion);
    // As scheduleFile(), with a completion that is told the file's outcome. [any thread but the render thread]
    void scheduleFileWithOutcome(const std::shared_ptr<AVAudioFile>& file, const std::optional<AVAudioTime>& when,
                                 OutcomeHandler completion);
    // Starts or resumes consuming what is scheduled. [any thread but the render thread]
    void play();
    // Holds the position; what is scheduled stays. [any thread but the render thread]
    void pause();
    // Ends everything scheduled and drops what was read ahead: no render call that begins after
    // stop() returns plays any of it, whoever calls play() meanwhile, nor anything a converter
    // downstream holds of it (streamBreak() tells them). Every completion still owed runs once,
    // on this thread, before stop() returns. Waits for the completions the decoder thread is
    // running at the moment, if any (those that came due together: the host's own code, for as
    // long as it takes), so theirs have run too, and for at most the one render call of the node
    // under way (none while nothing renders). Called from a completion on the decoder thread it
    // waits for no completion, and the others that came due with that one run after it.
    // [any thread but the render thread]
    void stop();
    bool isPlaying() const { return playing_.load(std::memory_order_acquire); } // [any thread]

    // The write index at the last stop(): it moves on at each stop() after frames were read ahead,
    // before stop() returns, so that a converter downstream forgets what it holds of them.
    // [render thread]
    std::uint64_t streamBreak() const noexcept override { return droppedIndex_.load(std::memory_order_seq_cst); }

    // Frames read ahead and not yet rendered, at the rate of the file they come from. [any thread]
    std::uint32_t bufferedFrameCount() const;
    // True while a scheduled file still has frames to read ahead. [any thread]
    bool hasFramesToRead() const;

    // [render thread]
    AUAudioUnitStatus render(AVAudioRenderGraph& graph, const AVAudioRenderConnection& connection,
                             const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                             AudioBufferList& output) noexcept override;

protected:
    // Stereo at 44100 Hz until a connection sets another format.
    std::optional<AVAudioFormat> defaultOutputFormat(AVAudioNodeBus bus) const override;
    // A connection, and the engine's allocation before it renders the node, tell the node the
    // engine's output rate and largest render, for which the ring is sized. [any thread but the
    // render thread] The engine caller's thread, graph lock held.
    void setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format) override;
    void allocateRenderResources(AUAudioFrameCount maximumFrames) override;

private:
    struct Segment {
        std::shared_ptr<AVAudioFile> file;
        OutcomeHandler completion;
        std::unique_ptr<AVAudioFile> reader; // the decoder thread's own reader of `file`
        std::uint64_t framesRead = 0;
    };
    struct DueCompletion {
        OutcomeHandler completion;
        FileOutcome outcome;
    };
    // The ring's memory: kRingChannels channels of `frames` frames; frame number i of the stream
    // lies at i % frames.
    struct Ring {
        explicit Ring(std::uint32_t frameCount);
        float* channel(std::uint32_t c) { return samples.data() + std::size_t(c) * frames; }
        const std::uint32_t frames;
        std::vector<float> samples;
    };
    static void run(const std::vector<DueCompletion>& due);

    void decodeLoop(); // [any thread but the render thread] The decoder's own thread.
    // Asks the engine for its output rate and largest render and wakes the decoder when either
    // changed. [any thread but the render thread] The engine caller's thread, graph lock held.
    void learnOutputRate();
    // Where the frames not yet taken begin: the render thread's read index, or where the last
    // stop() dropped everything before, whichever is further. [any thread]
    std::uint64_t untakenIndex() const;
    // Returns once the render call under way, if any, has ended (no render call waits for
    // anything, so this takes at most one). [any thread but the render thread]
    void awaitRenderCallUnderWay() const;
    // Replaces the ring by one of `frames` frames holding the frames read ahead, and frees the old
    // one once no render call can hold it; false, keeping the old one, when no ring of that many
    // frames can be had (its indices or the memory). The decoder's thread, mutex_ held.
    bool resizeRing(std::uint64_t frames);
    // Copies the next `frameCount` frames, up to renderWriteIndex_, out of the ring into `channels`
    // buffers (the ring's second channel into any beyond it), silence where the ring runs dry.
    // [render thread]
    void takeFromRing(float* const* to, std::uint32_t channels, std::uint32_t frameCount) noexcept;
    // The converter's source: takeFromRing() into the ring's two channels. [render thread]
    static AUAudioUnitStatus pullFromRing(void* context, float* const* into, std::uint32_t frameCount) noexcept;

    std::atomic<Ring*> ring_; // owned; replaced by the decoder thread under mutex_
    // Odd while render() runs: whether a call may hold a ring, or a read index from before a stop.
    std::atomic<std::uint64_t> renderCalls_{0};
    std::atomic<double> outputRate_{0}; // the engine's output rate; 0 until a connection tells it
    std::atomic<std::uint32_t> outputFrames_{0}; // the output's largest render; 0 until then too
    std::atomic<std::uint64_t> writeIndex_{0}; // written by the decoder thread under mutex_
    // Written by the render thread only, so that no render call's update undoes a stop's drop.
    std::atomic<std::uint64_t> readIndex_{0};
    // The write index when stop() last ran: the frames before it belong to ended files. Stored by
    // stop() under mutex_; the render thread moves its read index past it at its next call.
    std::atomic<std::uint64_t> droppedIndex_{0};
    // The rate of the frames in the ring; changed by the decoder thread only while the ring is
    // empty, and stored before the frames it describes.
    std::atomic<double> ringRate_{0};
    std::atomic<bool> playing_{false};

    // The render thread's own.
    std::uint64_t renderWriteIndex_ = 0; // the write index as the render call under way read it
    Ring* renderRing_ = nullptr; // the ring as the render call under way found it
    AVAudioRateConverter converter_;
    double convertedRatio_ = 0; // the ratio the converter's pending frames belong to
    std::uint64_t convertedDrop_ = 0; // the dropped index this thread last saw

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable delivered_;
    std::deque<Segment> scheduled_;
    std::vector<DueCompletion> completionsDue_;
    std::uint64_t generation_ = 0; // bumped by stop(): a read under way belongs to an ended file
    bool delivering_ = false; // the decoder thread is running completions, unlocked
    bool quitting_ = false;
    std::thread decoder_;
};

} // namespace platform
