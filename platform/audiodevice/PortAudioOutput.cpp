/*
 * Plays an AudioOutputSource on a PortAudio device: start opens and starts a non-interleaved float
 * stream on the chosen or default device, and PortAudio's callback calls renderBlock on its render
 * thread, which asks the source for each block and advances a running sample count. Every start
 * that passes Pa_Initialize is balanced by exactly one Pa_Terminate, in its failure path or in
 * stop. sampleRate and hasDefaultDevice hold their own short PortAudio sessions, which nest with a
 * running stream's. The destructor stops any running stream.
 */
#include "platform/audiodevice/PortAudioOutput.h"

#include "platform/audiounit/AudioUnitTypes.h"

#include <portaudio.h>

#include <string>
#include <utility>

namespace platform {
namespace {

// Without a reason, PortAudio's text for the code is used; a host error also gets the host's own
// message appended when it has one.
NSErrorException outputError(PaError code, std::string reason = {})
{
    if (reason.empty())
        reason = Pa_GetErrorText(code);
    if (code == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo(); host && host->errorText && *host->errorText)
            reason += ": " + std::string(host->errorText);
    }
    return NSErrorException(NSError{NSOSStatusErrorDomain, code, "The audio output could not start (" + reason + ")"});
}

// Keeps PortAudio initialised for the lifetime of the object (PortAudio counts nested calls).
class PortAudioSession {
public:
    // The result is kept so that the destructor terminates only a session whose initialisation
    // succeeded.
    PortAudioSession() : status_(Pa_Initialize()) {}
    ~PortAudioSession()
    {
        if (status_ == paNoError)
            Pa_Terminate();
    }
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
    PaError status() const { return status_; }

private:
    PaError status_;
};

// An explicit index is passed through unchecked; callers compare it with the device count.
PaDeviceIndex chosenDevice(const std::optional<int>& device)
{
    return device ? static_cast<PaDeviceIndex>(*device) : Pa_GetDefaultOutputDevice();
}

} // namespace

// PortAudio's stream callback. [render thread]
struct PortAudioCallback {
    static int call(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* context)
    {
        // The context is the PortAudioOutput given to Pa_OpenStream; paContinue keeps the stream
        // running until stop.
        static_cast<PortAudioOutput*>(context)->renderBlock(static_cast<float* const*>(output),
                                                            static_cast<std::uint32_t>(frameCount));
        return paContinue;
    }
};

PortAudioOutput::PortAudioOutput(std::optional<int> device, std::uint32_t framesPerRender)
    : device_(device), framesPerRender_(framesPerRender)
{
}

PortAudioOutput::~PortAudioOutput() { stop(); }

double PortAudioOutput::sampleRate() const
{
    // Worked out once and cached, the fallback included: kDefaultSampleRate stays when PortAudio
    // fails to start, the device index is out of range, or its default rate is not positive.
    if (!sampleRate_) {
        sampleRate_ = kDefaultSampleRate;
        PortAudioSession session;
        if (session.status() == paNoError) {
            const PaDeviceIndex device = chosenDevice(device_);
            if (device >= 0 && device < Pa_GetDeviceCount()) {
                if (const PaDeviceInfo* info = Pa_GetDeviceInfo(device); info && info->defaultSampleRate > 0)
                    sampleRate_ = info->defaultSampleRate;
            }
        }
    }
    return *sampleRate_;
}

bool PortAudioOutput::hasDefaultDevice()
{
    PortAudioSession session;
    return session.status() == paNoError && Pa_GetDefaultOutputDevice() != paNoDevice;
}

void PortAudioOutput::start(AudioOutputSource& source)
{
    // A second start while running is ignored and keeps the first source.
    if (isRunning())
        return;
    // sampleRate runs its own session before this one; its Pa_Initialize is balanced by stop or by
    // fail.
    const double rate = sampleRate();
    if (const PaError status = Pa_Initialize(); status != paNoError)
        throw outputError(status);

    PaStream* stream = nullptr;
    // The error, host text included, is built before Pa_Terminate drops the initialisation this
    // start took; a stream that was opened is closed first.
    const auto fail = [&stream](PaError code, std::string reason = {}) {
        if (stream)
            Pa_CloseStream(stream);
        NSErrorException error = outputError(code, std::move(reason));
        Pa_Terminate();
        return error;
    };

    const PaDeviceIndex device = chosenDevice(device_);
    if (device == paNoDevice)
        throw fail(paDeviceUnavailable, "there is no default output device");
    if (device < 0 || device >= Pa_GetDeviceCount())
        throw fail(paInvalidDevice);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < static_cast<int>(kChannelCount))
        throw fail(paInvalidChannelCount);

    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = static_cast<int>(kChannelCount);
    // Non-interleaved output hands the callback one buffer per channel, matching its cast to
    // float* const*.
    parameters.sampleFormat = paFloat32 | paNonInterleaved;
    parameters.suggestedLatency = info->defaultHighOutputLatency;

    // Set before the stream opens, because the callback may run as soon as it starts.
    source_ = &source;
    sampleTime_ = 0;
    PaError status = Pa_OpenStream(&stream, nullptr, &parameters, rate, framesPerRender_, paNoFlag,
                                   &PortAudioCallback::call, this);
    if (status == paNoError)
        status = Pa_StartStream(stream);
    if (status != paNoError)
        throw fail(status);
    // stream_ is set only once the stream runs; stop uses it to know there is anything to undo.
    stream_ = stream;
    running_.store(true, std::memory_order_release);
}

void PortAudioOutput::stop()
{
    // Without a stream, nothing is stopped and nothing terminated, so stop may be called
    // repeatedly and from the destructor.
    if (!stream_)
        return;
    auto* stream = static_cast<PaStream*>(stream_);
    Pa_StopStream(stream); // returns once the callback has finished its last call
    Pa_CloseStream(stream);
    Pa_Terminate();
    stream_ = nullptr;
    running_.store(false, std::memory_order_release);
}

void PortAudioOutput::renderBlock(float* const* channels, std::uint32_t frameCount) noexcept
{
    // sampleTime_ counts frames since start: 256-frame blocks get 0, 256, 512.
    source_->renderOutput(channels, kChannelCount, frameCount, sampleTime_);
    sampleTime_ += frameCount;
}

} // namespace platform
