// Synthesises one of the 80 demonstration loops and writes it as raw stereo float samples
// (little-endian, interleaved, 44100 Hz), ready for the ffmpeg tool to encode.
//
//   orv_demoaudio_generator <number 1..80> <output.f32>
//
// Each loop is two bars of material a compressor has work with: drums with accents and ghost notes,
// bass lines, chord pads and plucks, formant "voices", and level changes inside the loop (swells,
// drops, pumping). The number alone decides the loop, so every build produces the same files.

#include "resources/demoaudio/Synth.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace demoaudio {
namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kLoopCount = 80;
constexpr int kStepsPerBar = 16;
constexpr int kBars = 2;

// A stereo loop whose notes wrap round its end.
class Loop {
public:
    explicit Loop(std::size_t frames) : left_(frames, 0.0f), right_(frames, 0.0f) {}

    std::size_t frames() const { return left_.size(); }

    // Adds `note` from `start`, placed by `pan` (-1 left … 1 right, equal power).
    void add(const Mono& note, std::size_t start, double pan)
    {
        const double angle = (pan + 1.0) * kPi / 4.0;
        const double gainLeft = std::cos(angle);
        const double gainRight = std::sin(angle);
        for (std::size_t i = 0; i < note.size(); ++i) {
            const std::size_t frame = (start + i) % frames();
            left_[frame] += static_cast<float>(note[i] * gainLeft);
            right_[frame] += static_cast<float>(note[i] * gainRight);
        }
    }

    // Multiplies the loop by `levels` (one per frame) after smoothing them with a few milliseconds'
    // glide, so that steps in level (a drop, the restart of a swell) are sudden but never click.
    // The glide runs round the loop twice, so the loop's end glides into its start as well.
    void applyLevels(const std::vector<double>& levels)
    {
        const double glide = 1.0 - std::exp(-1.0 / (0.004 * kSampleRate));
        double level = levels.back();
        std::vector<double> smoothed(frames());
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < frames(); ++i) {
                level += glide * (levels[i] - level);
                smoothed[i] = level;
            }
        }
        for (std::size_t i = 0; i < frames(); ++i) {
            left_[i] = static_cast<float>(left_[i] * smoothed[i]);
            right_[i] = static_cast<float>(right_[i] * smoothed[i]);
        }
    }

    // Scales the loop so that its peak sits at `peak`.
    void normalise(double peak)
    {
        float largest = 1e-9f;
        for (std::size_t i = 0; i < frames(); ++i)
            largest = std::max({largest, std::abs(left_[i]), std::abs(right_[i])});
        const auto gain = static_cast<float>(peak / largest);
        for (std::size_t i = 0; i < frames(); ++i) {
            left_[i] *= gain;
            right_[i] *= gain;
        }
    }

    bool write(const char* path) const
    {
        std::FILE* file = std::fopen(path, "wb");
        if (!file)
            return false;
        std::vector<float> interleaved(2 * frames());
        for (std::size_t i = 0; i < frames(); ++i) {
            interleaved[2 * i] = left_[i];
            interleaved[2 * i + 1] = right_[i];
        }
        const std::size_t count = std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file);
        const bool written = count == interleaved.size();
        return std::fclose(file) == 0 && written;
    }

private:
    Mono left_;
    Mono right_;
};

// What kind of material a loop holds; the number picks one in turn, so neighbours differ.
enum class Style { Breakbeat, DrumsAndBass, PadSwell, PluckedChords, VoiceOverPad, FullBand, Choir, PumpingBass };
constexpr std::array<Style, 8> kStyles = {Style::Breakbeat, Style::DrumsAndBass, Style::PadSwell, Style::PluckedChords,
                                          Style::VoiceOverPad, Style::FullBand, Style::Choir, Style::PumpingBass};

// The loudness shape laid over a whole loop.
enum class Dynamics { Steady, Crescendo, DropInSecondBar, Pumping, Accented };

struct Plan {
    int number;
    Style style;
    Dynamics dynamics;
    double tempo;      // beats per minute
    int key;           // 0 = C
    int scale;         // index into kScales
    double swing;      // 0 … 0.3 of a sixteenth
    double peak;       // final peak level
    std::size_t frames;
    std::size_t stepFrames(int step) const
    {
        const double sixteenth = 60.0 / tempo / 4.0 * kSampleRate;
        const double offset = (step % 2 == 1) ? swing * sixteenth : 0.0;
        return static_cast<std::size_t>(step * sixteenth + offset);
    }
    double stepSeconds() const { return 60.0 / tempo / 4.0; }
};

constexpr int kScales[3][7] = {{0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 9, 10}};
constexpr int kProgressions[6][4] = {{0, 5, 3, 4}, {0, 3, 4, 4}, {5, 3, 0, 4},
                                     {0, 4, 5, 3}, {1, 4, 0, 0}, {0, 6, 5, 4}};

Plan makePlan(int number, Random& random)
{
    Plan plan{};
    plan.number = number;
    plan.style = kStyles[(number - 1) % kStyles.size()];
    plan.dynamics = static_cast<Dynamics>(((number - 1) / static_cast<int>(kStyles.size()) + number) % 5);
    plan.tempo = 78.0 + random.integer(71);
    plan.key = random.integer(12);
    plan.scale = random.integer(3);
    plan.swing = random.chance(0.4) ? random.range(0.08, 0.3) : 0.0;
    // Different peak levels give the compressor quiet and loud material alike.
    plan.peak = std::pow(10.0, -(1.0 + 3.0 * (number % 4)) / 20.0);
    const double seconds = kBars * 4 * 60.0 / plan.tempo;
    plan.frames = static_cast<std::size_t>(seconds * kSampleRate);
    return plan;
}

// MIDI note of scale degree `degree` (may exceed 7) above the key's C in `octave`.
int scaleNote(const Plan& plan, int degree, int octave)
{
    const int wrapped = ((degree % 7) + 7) % 7;
    const int octaves = (degree - wrapped) / 7;
    return 12 * (octave + 1 + octaves) + plan.key + kScales[plan.scale][wrapped];
}

class Composer {
public:
    Composer(const Plan& plan, Random& random)
        : plan_(plan), random_(random), loop_(plan.frames), kit_{kSampleRate, random}
    {
        const int choice = random.integer(6);
        for (int i = 0; i < 4; ++i)
            progression_[i] = kProgressions[choice][i];
    }

    Loop compose()
    {
        switch (plan_.style) {
        case Style::Breakbeat: drums(true); break;
        case Style::DrumsAndBass: drums(false); bass(0.4); break;
        case Style::PadSwell: pads(); plucks(0.3); break;
        case Style::PluckedChords: plucks(1.0); hats(); break;
        case Style::VoiceOverPad: pads(); voice(0, 0.0); break;
        case Style::FullBand: drums(false); bass(0.7); pads(); break;
        case Style::Choir: for (int part = 0; part < 3; ++part) voice(part, -0.6 + 0.6 * part); break;
        case Style::PumpingBass: kicks(); bass(1.0); hats(); break;
        }
        std::vector<double> levels(plan_.frames);
        for (std::size_t frame = 0; frame < plan_.frames; ++frame)
            levels[frame] = level(frame);
        loop_.applyLevels(levels);
        loop_.normalise(plan_.peak);
        return loop_;
    }

private:
    // Dynamics laid over the loop, by frame.
    double level(std::size_t frame) const
    {
        const double position = static_cast<double>(frame) / plan_.frames; // 0 … 1 over the loop
        const double beat = position * kBars * 4;
        switch (plan_.dynamics) {
        case Dynamics::Steady: return 1.0;
        case Dynamics::Crescendo: return 0.15 + 0.85 * position * position;
        case Dynamics::DropInSecondBar: return (beat >= 4.0 && beat < 6.0) ? 0.18 : 1.0;
        case Dynamics::Pumping: {
            const double phase = beat - std::floor(beat);
            return 0.2 + 0.8 * std::min(1.0, phase / 0.6);
        }
        case Dynamics::Accented: return (static_cast<int>(beat) % 4 == 0) ? 1.0 : 0.45;
        }
        return 1.0;
    }

    void add(const Mono& note, int step, double pan)
    {
        loop_.add(note, plan_.stepFrames(step), pan);
    }

    double velocity(double base, double spread) { return std::clamp(base + random_.range(-spread, spread), 0.05, 1.0); }

    int chordAt(int step) const { return progression_[(step / (kStepsPerBar / 2)) % 4]; }

    void kicks()
    {
        for (int step = 0; step < kBars * kStepsPerBar; step += 4)
            add(kit_.kick(velocity(0.95, 0.05), 0.3), step, 0.0);
    }

    void hats()
    {
        const bool sixteenths = random_.chance(0.5);
        for (int step = 0; step < kBars * kStepsPerBar; step += sixteenths ? 1 : 2) {
            const bool open = step % 8 == 6 && random_.chance(0.5);
            const double accent = (step % 4 == 0) ? 0.8 : 0.45;
            add(kit_.hat(velocity(accent, 0.15), open), step, 0.35);
        }
    }

    void drums(bool busy)
    {
        static constexpr std::array<std::uint16_t, 4> kickPatterns = {0x8080, 0x8420, 0x80A0, 0x9024};
        const std::uint16_t kickPattern = kickPatterns[random_.integer(4)];
        const double tone = random_.uniform();
        const bool useClap = random_.chance(0.35);
        for (int step = 0; step < kBars * kStepsPerBar; ++step) {
            const int inBar = step % kStepsPerBar;
            if ((kickPattern >> (15 - inBar)) & 1)
                add(kit_.kick(velocity(0.9, 0.1), tone), step, 0.0);
            if (inBar == 4 || inBar == 12) {
                add(useClap ? kit_.clap(velocity(0.85, 0.1)) : kit_.snare(velocity(0.85, 0.1), tone), step, -0.1);
            } else if (busy && random_.chance(0.22)) {
                add(kit_.snare(velocity(0.25, 0.1), tone), step, -0.1); // ghost note
            }
            if (busy && inBar == 10 && random_.chance(0.5))
                add(kit_.kick(velocity(0.7, 0.1), tone), step, 0.0);
        }
        hats();
    }

    void bass(double brightness)
    {
        const double density = random_.range(0.35, 0.7);
        for (int step = 0; step < kBars * kStepsPerBar; ++step) {
            if (step % 4 != 0 && !random_.chance(density * 0.5))
                continue;
            static constexpr int intervals[4] = {0, 0, 4, 7};
            const int degree = chordAt(step) + intervals[random_.integer(4)];
            const int length = 1 + random_.integer(3);
            const double note = scaleNote(plan_, degree, 1) + (random_.chance(0.15) ? 12 : 0);
            const double level = velocity(step % 4 == 0 ? 0.9 : 0.65, 0.1);
            add(kit_.bass(note, length * plan_.stepSeconds() * 0.9, level, brightness), step, 0.0);
        }
    }

    void pads()
    {
        const double detune = random_.range(4.0, 14.0);
        const bool seventh = random_.chance(0.5);
        for (int chord = 0; chord < 4; ++chord) {
            const int step = chord * kStepsPerBar / 2;
            const double seconds = kStepsPerBar / 2 * plan_.stepSeconds();
            for (int voice = 0; voice < (seventh ? 4 : 3); ++voice) {
                const double note = scaleNote(plan_, progression_[chord] + 2 * voice, 3);
                add(kit_.pad(note, seconds, velocity(0.55, 0.05), detune), step, -0.7 + 0.45 * voice);
            }
        }
    }

    void plucks(double density)
    {
        const int stride = random_.chance(0.5) ? 2 : 1;
        for (int step = 0; step < kBars * kStepsPerBar; step += stride) {
            if (!random_.chance(density * 0.75))
                continue;
            const int degree = chordAt(step) + 2 * random_.integer(4);
            const double note = scaleNote(plan_, degree, 4);
            // One draw per statement: the order in which a call's arguments are evaluated is the
            // compiler's choice, and the loop must not depend on it.
            const double pan = random_.range(-0.6, 0.6);
            add(kit_.pluck(note, velocity(step % 4 == 0 ? 0.9 : 0.55, 0.15), 1.2), step, pan);
        }
    }

    void voice(int part, double pan)
    {
        int degree = 2 * part + random_.integer(3);
        int step = 0;
        const int vowelBase = random_.integer(5);
        while (step < kBars * kStepsPerBar) {
            static constexpr int lengths[4] = {2, 4, 4, 8};
            const int length = std::min(lengths[random_.integer(4)], kBars * kStepsPerBar - step);
            degree = std::clamp(degree + random_.integer(5) - 2, -2, 9);
            const int vowel = (vowelBase + step / 4) % 5;
            add(kit_.voice(scaleNote(plan_, degree, 3 + (part == 0 ? 1 : 0)), length * plan_.stepSeconds() * 0.92,
                           velocity(0.7, 0.25), vowel),
                step, pan);
            step += length;
        }
    }

    const Plan& plan_;
    Random& random_;
    Loop loop_;
    Instruments kit_;
    int progression_[4] = {};
};

} // namespace
} // namespace demoaudio

int main(int argc, char** argv)
{
    using namespace demoaudio;
    const int number = argc == 3 ? std::atoi(argv[1]) : 0;
    if (number < 1 || number > kLoopCount) {
        std::fprintf(stderr, "usage: %s <number 1..%d> <output.f32>\n", argv[0], kLoopCount);
        return 2;
    }
    Random random(0x4F72765A656C6Bull * static_cast<std::uint64_t>(number) + 17);
    const Plan plan = makePlan(number, random);
    Loop loop = Composer(plan, random).compose();
    if (!loop.write(argv[2])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
