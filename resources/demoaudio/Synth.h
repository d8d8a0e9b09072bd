/*
 * Supplies the sound sources for the demonstration loops: a seeded number generator, two filter
 * types, a saw oscillator and a struct whose methods each render one note. Instruments holds a
 * reference to one shared Random. Kick clicks, snare, clap and hat noise, pad start phases, pluck
 * excitations, and voice vibrato and breath all draw from it, so the order in which notes are
 * rendered decides every later draw. Each note method builds its own filters and oscillators, so
 * no filter state carries from one note into the next. Every note runs past its held length by a
 * release tail whose length that method sets.
 */
#pragma once
// Small synthesis kit for the demonstration loops: a deterministic random source, filters and the
// instruments (drums, bass, pads, plucks and a formant voice). Every instrument renders one mono note
// into a fresh buffer; the loop adds it at its start frame and wraps whatever rings past the loop's
// end round to its beginning, so every loop joins its own start without a seam.

#include <cmath>
#include <cstdint>
#include <vector>

namespace demoaudio {

inline constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same numbers on every compiler and standard library, so a loop never changes
// between builds.
class Random {
public:
    // Two generators built with the same seed return the same sequence, because the seed is the
    // whole starting state.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        // The state only ever advances by the same fixed constant on each call, and the shifts and
        // multiplications that follow scramble that counter into the output. The result therefore
        // depends on nothing but the seed and the number of calls made so far.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Maps uniform() linearly, so `high` itself is never returned.
    double range(double low, double high) { return low + (high - low) * uniform(); }
    // Truncates uniform() * count, giving 0 … count - 1. For example, count 6 with a draw of 0.99
    // gives 5.94, which becomes 5; count 0 always gives 0.
    int integer(int count) { return static_cast<int>(uniform() * count); }
    // uniform() is always below 1, so chance(1) is always true and chance(0) is never true.
    bool chance(double probability) { return uniform() < probability; }
    // Uniform in [-1, 1): white noise.
    double noise() { return 2.0 * uniform() - 1.0; }

private:
    // This is the generator's only state; each next() advances it.
    std::uint64_t state_;
};

// RBJ biquad; bandpass (constant peak gain) and high-pass are what the instruments need.
class Biquad {
public:
    // w is the centre frequency in radians per sample (1400 Hz at 44100 Hz gives about 0.1995),
    // and alpha narrows as q rises. Every coefficient is divided by a0, so process() needs no a0
    // term.
    static Biquad bandPass(double sampleRate, double frequency, double q)
    {
        const double w = 2.0 * kPi * frequency / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        return Biquad(alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0);
    }
    // At 0 Hz, b0 + b1 + b2 = (1+c)/2 - (1+c) + (1+c)/2 = 0, so any constant offset in the input
    // is removed.
    static Biquad highPass(double sampleRate, double frequency, double q)
    {
        const double w = 2.0 * kPi * frequency / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        return Biquad((1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0);
    }
    // Transposed direct form II: z1_ and z2_ carry partial sums from earlier samples. An instance
    // must therefore process one continuous stream, and the instruments build a fresh one for
    // every note.
    double process(double x)
    {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    // Only the two factories can construct a Biquad, so every instance has coefficients already
    // divided by a0 and starts with zeroed state.
    Biquad(double b0, double b1, double b2, double a1, double a2) : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}
    double b0_, b1_, b2_, a1_, a2_;
    double z1_ = 0.0, z2_ = 0.0;
};

// Chamberlin state-variable low-pass whose cutoff may move every sample.
class LowPass {
public:
    explicit LowPass(double sampleRate) : sampleRate_(sampleRate) {}
    double process(double x, double cutoff, double resonance = 0.7)
    {
        // The cutoff is clamped to a sixth of the sample rate, which is 7350 Hz at 44100 Hz. The
        // bass sweep, which starts at most near 2240 Hz, passes through unclamped.
        const double f = 2.0 * std::sin(kPi * std::min(cutoff, sampleRate_ / 6.0) / sampleRate_);
        // Resonance is floored at 0.5, so damping never exceeds 2. The default 0.7 gives about
        // 1.43, and the bass's 1.2 gives about 0.83, a sharper peak at the cutoff.
        const double damping = 1.0 / std::max(resonance, 0.5);
        // low_ is updated from the previous band_ before high is computed; this order is part of
        // the recurrence.
        low_ += f * band_;
        const double high = x - low_ - damping * band_;
        band_ += f * high;
        return low_;
    }

private:
    double sampleRate_;
    double low_ = 0.0, band_ = 0.0;
};

// Note 69 gives 440 Hz, and every 12 notes double the frequency, so note 57 gives 220 Hz.
inline double midiToFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Band-limited enough for demonstration material: a saw with a one-sample polyBLEP correction.
class Saw {
public:
    double next(double frequency, double sampleRate)
    {
        // dt is the fraction of a cycle the phase advances each sample; the uncorrected value is a
        // ramp from -1 to 1.
        const double dt = frequency / sampleRate;
        double value = 2.0 * phase_ - 1.0;
        // Within one sample after the wrap, t runs from 0 to 1. At phase_ = 0, the ramp's -1 minus
        // (0 + 0 - 0 - 1) gives 0, halfway across the jump.
        if (phase_ < dt) {
            const double t = phase_ / dt;
            value -= t + t - t * t - 1.0;
        } else if (phase_ > 1.0 - dt) {
            // Just before the wrap, t approaches 0 from below and the correction approaches 1, so
            // the value falls toward 0 from the +1 side and meets the other branch.
            const double t = (phase_ - 1.0) / dt;
            value -= t * t + t + t + 1.0;
        }
        phase_ += dt;
        // A single subtraction brings the phase back into [0, 1) only while dt < 1, that is, while
        // the frequency is below the sample rate.
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return value;
    }
    // pad() gives each of its three saws a random phase here, so they do not start in step.
    void setPhase(double phase) { phase_ = phase; }

private:
    double phase_ = 0.0;
};

using Mono = std::vector<float>;

// Because `random` is a reference member, the const note methods still advance the shared
// generator. An Instruments must not outlive the Random it refers to.
struct Instruments {
    double sampleRate;
    Random& random;

    // Truncates to whole frames; for example, 0.5 s at 44100 Hz gives 22050.
    std::size_t frames(double seconds) const { return static_cast<std::size_t>(seconds * sampleRate); }

    Mono kick(double velocity, double tone) const
    {
        Mono out(frames(0.5));
        double phase = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            // The pitch falls from 162 + 30·tone Hz toward 42 + 30·tone Hz with a 28 ms time
            // constant; tone 0.3 glides from 171 Hz to 51 Hz. The phase is accumulated sample by
            // sample because sin(2πft) with a moving f would jump.
            const double frequency = 42.0 + tone * 30.0 + 120.0 * std::exp(-t / 0.028);
            phase += 2.0 * kPi * frequency / sampleRate;
            const double body = std::sin(phase) * std::exp(-t / (0.16 + 0.1 * tone));
            // Adds a noise click for the first 3 ms, fading linearly to zero, with one random draw
            // per sample.
            const double click = t < 0.003 ? random.noise() * (1.0 - t / 0.003) * 0.4 : 0.0;
            out[i] = static_cast<float>(velocity * (body + click));
        }
        return out;
    }

    Mono snare(double velocity, double tone) const
    {
        Mono out(frames(0.35));
        // The snare's noise is high-passed at 900 to 1800 Hz depending on tone, under a 170 to 210
        // Hz sine body that decays in 45 ms.
        Biquad noiseFilter = Biquad::highPass(sampleRate, 900.0 + 900.0 * tone, 0.7);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            const double body = 0.55 * std::sin(2.0 * kPi * (170.0 + 40.0 * tone) * t) * std::exp(-t / 0.045);
            const double rattle = 0.8 * noiseFilter.process(random.noise()) * std::exp(-t / (0.07 + 0.05 * tone));
            out[i] = static_cast<float>(velocity * (body + rattle));
        }
        return out;
    }

    Mono clap(double velocity) const
    {
        Mono out(frames(0.3));
        Biquad filter = Biquad::bandPass(sampleRate, 1400.0, 1.2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            // Three quick bursts, then the room's tail.
            const double bursts = std::exp(-std::fmod(t, 0.011) / 0.003) * (t < 0.033 ? 1.0 : 0.0);
            // fmod restarts a 3 ms decay every 11 ms, and bursts are cut after 33 ms, giving three
            // of them. The envelope takes whichever is larger, the bursts or a 0.6-level tail
            // decaying over 80 ms, so the tail fills in once the bursts stop.
            const double envelope = std::max(bursts, std::exp(-t / 0.08) * 0.6);
            out[i] = static_cast<float>(velocity * 1.6 * filter.process(random.noise()) * envelope);
        }
        return out;
    }

    Mono hat(double velocity, bool open) const
    {
        // An open hat lasts 0.4 s with a 120 ms decay; a closed hat lasts 80 ms with an 18 ms
        // decay.
        Mono out(frames(open ? 0.4 : 0.08));
        Biquad filter = Biquad::highPass(sampleRate, 7000.0, 0.9);
        const double decay = open ? 0.12 : 0.018;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            out[i] = static_cast<float>(velocity * 0.5 * filter.process(random.noise()) * std::exp(-t / decay));
        }
        return out;
    }

    Mono bass(double note, double seconds, double velocity, double brightness) const
    {
        // The buffer is the held length plus 50 ms for the release, and `held` marks the frame
        // where the release begins.
        Mono out(frames(seconds + 0.05));
        Saw saw;
        LowPass filter(sampleRate);
        const double frequency = midiToFrequency(note);
        const std::size_t held = frames(seconds);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            const double attack = std::min(1.0, t / 0.004);
            // i - held is computed only once i >= held, so the unsigned subtraction never wraps.
            const double release = i < held ? 1.0 : std::exp(-(double(i - held) / sampleRate) / 0.012);
            // The cutoff starts at 440 + 1800·brightness Hz and sinks toward 140 Hz with a 90 ms
            // time constant: brightness 1 starts at 2240 Hz, and brightness 0.4 at 1160 Hz.
            const double cutoff = 140.0 + (300.0 + 1800.0 * brightness) * std::exp(-t / 0.09);
            const double raw = 0.6 * saw.next(frequency, sampleRate) + 0.5 * std::sin(2.0 * kPi * frequency * t);
            out[i] = static_cast<float>(velocity * attack * release * filter.process(raw, cutoff, 1.2));
        }
        return out;
    }

    // One chord voice: three slightly detuned saws, slow attack, gentle low-pass.
    Mono pad(double note, double seconds, double velocity, double detuneCents) const
    {
        // Adds a 0.6 s tail after the held length for the 180 ms release.
        Mono out(frames(seconds + 0.6));
        Saw saws[3];
        for (int k = 0; k < 3; ++k)
            saws[k].setPhase(random.uniform());
        LowPass filter(sampleRate);
        const double frequency = midiToFrequency(note);
        const std::size_t held = frames(seconds);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            const double attack = std::min(1.0, t / 0.25);
            const double release = i < held ? 1.0 : std::exp(-(double(i - held) / sampleRate) / 0.18);
            double raw = 0.0;
            // The three saws sit at -detuneCents, 0 and +detuneCents; 12 cents gives frequency
            // ratios of about 0.993 and 1.007.
            for (int k = 0; k < 3; ++k)
                raw += saws[k].next(frequency * std::pow(2.0, (k - 1) * detuneCents / 1200.0), sampleRate);
            // sin² of a 0.25 Hz sine repeats every 2 s, so the cutoff sweeps between 900 and 1600
            // Hz.
            const double cutoff = 900.0 + 700.0 * std::sin(2.0 * kPi * 0.25 * t) * std::sin(2.0 * kPi * 0.25 * t);
            out[i] = static_cast<float>(velocity * 0.3 * attack * release * filter.process(raw, cutoff));
        }
        return out;
    }

    // Karplus-Strong string: a plucked chord tone or a melodic pluck.
    Mono pluck(double note, double velocity, double seconds) const
    {
        Mono out(frames(seconds));
        // The delay length is the period truncated to whole samples, so tuning is rounded. Note 69
        // gives 44100 / 440 = 100.2, which becomes 100. Very high notes still get a line of at
        // least 2 samples.
        const auto period = static_cast<std::size_t>(sampleRate / midiToFrequency(note));
        std::vector<double> line(std::max<std::size_t>(period, 2));
        double mean = 0.0;
        for (double& v : line) {
            v = random.noise();
            mean += v;
        }
        mean /= static_cast<double>(line.size());
        for (double& v : line)
            v -= mean; // the string would otherwise hold its excitation's offset for its whole ring
        std::size_t index = 0;
        double previous = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double current = line[index];
            // Each pass replaces a sample with 0.996 times the average of it and the sample
            // before, so the string loses level and high frequencies on every period. `previous`
            // starts at 0.
            line[index] = 0.996 * 0.5 * (current + previous);
            previous = current;
            index = (index + 1) % line.size();
            // The output is the value read before it was overwritten.
            out[i] = static_cast<float>(velocity * 0.6 * current);
        }
        return out;
    }

    // A sung vowel: a vibrato pulse train through three formant band-passes.
    Mono voice(double note, double seconds, double velocity, int vowel) const
    {
        // Rows are indexed by vowel, which must be 0 … 4; each row holds the centre frequencies in
        // Hz of the three band-passes.
        static constexpr double formants[5][3] = {
            {800, 1150, 2900}, {400, 1600, 2700}, {300, 2300, 3000}, {450, 800, 2830}, {325, 700, 2530}};
        static constexpr double levels[3] = {1.0, 0.5, 0.25};
        Mono out(frames(seconds + 0.15));
        // Q rises from 8 to 12 across the three formants, narrowing the higher bands.
        Biquad filters[3] = {Biquad::bandPass(sampleRate, formants[vowel][0], 8.0),
                             Biquad::bandPass(sampleRate, formants[vowel][1], 10.0),
                             Biquad::bandPass(sampleRate, formants[vowel][2], 12.0)};
        Saw source;
        const double frequency = midiToFrequency(note);
        // One vibrato rate between 5 and 6 Hz is drawn per note.
        const double vibratoRate = 5.0 + random.uniform();
        const std::size_t held = frames(seconds);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = i / sampleRate;
            // The vibrato depth of 0.6 % fades in over the first 300 ms.
            const double vibrato = 1.0 + 0.006 * std::min(1.0, t / 0.3) * std::sin(2.0 * kPi * vibratoRate * t);
            // Breath noise is drawn every sample and added to the saw before the formant filters.
            const double breath = 0.08 * random.noise();
            const double excitation = source.next(frequency * vibrato, sampleRate) + breath;
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += levels[k] * filters[k].process(excitation);
            const double attack = std::min(1.0, t / 0.06);
            // The release decays with a 50 ms time constant inside the 0.15 s tail.
            const double release = i < held ? 1.0 : std::exp(-(double(i - held) / sampleRate) / 0.05);
            out[i] = static_cast<float>(velocity * 1.4 * attack * release * sum);
        }
        return out;
    }
};

} // namespace demoaudio
