/*
 * Turns descriptions of layered sounds and step-pattern songs into float sample buffers. Prepare
 * first repairs a layer, and RenderInto then runs oscillator, noise, filter and envelope sample by
 * sample and adds the result to the clip; it relies on the ranges Prepare enforces, such as
 * positive frequencies for its logarithms. A song takes the same path: Shape fixes its length,
 * ParsePattern turns text into step tokens, and each note becomes a layer of its own. Both
 * renderer classes keep their position in a State, so work can stop and resume between Step calls.
 * Scaling to full scale has to wait until everything has been summed.
 */
#include "engine/audio/synth.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"

namespace engine::synth {

namespace {

constexpr int DefaultRate = 48000;
// Longer than any cue or loop the game needs; a typo in a length must not eat the memory.
constexpr float MaxSeconds = 120.0f;
constexpr float MinAttack = 0.001f;
constexpr float MinRelease = 0.002f;
// Cutoff sweeps recompute the filter every few samples: inaudible, and far cheaper.
constexpr int FilterUpdateFrames = 16;

// Rounds to the nearest frame because float seconds often fall just short: 0.7f at 48000 comes to
// 33599.9994, which truncation would make 33599 instead of 33600.
int64_t ToFrames(double seconds, double sampleRate) {
    return static_cast<int64_t>(std::llround(seconds * sampleRate));
}

void LogFor(const std::string& clip, const std::string& message) {
    Log("Synth: clip '" + clip + "': " + message);
}

// %g keeps log lines short, giving 0.5 where std::to_string would give 0.500000; six significant
// digits fit easily in the buffer.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Both renderer constructors call this before anything else uses the rate, so later divisions by
// it never see zero.
int SanitizeRate(int sampleRate, const std::string& clip) {
    if (sampleRate <= 0) {
        LogFor(clip, "sample rate " + std::to_string(sampleRate) + " is not positive; using " +
                         std::to_string(DefaultRate));
        return DefaultRate;
    }
    return sampleRate;
}

// Values a layer can be rendered with: finite, in range, with an envelope that fits.
struct Prepared {
    Layer layer;
    // At least 1 once Prepare has filled it in; RenderInto divides by it.
    int64_t frames = 0;
};

// The isfinite test is there for infinity, which would pass the comparison; NaN fails either way.
// Zero counts as bad here, unlike in NonNegativeOr.
float PositiveOr(float value, float fallback, const std::string& clip, const char* what) {
    if (std::isfinite(value) && value > 0.0f) {
        return value;
    }
    LogFor(clip,
           std::string(what) + " " + Number(value) + " must be above 0; using " + Number(fallback));
    return fallback;
}

float NonNegativeOr(float value, const std::string& clip, const char* what) {
    if (std::isfinite(value) && value >= 0.0f) {
        return value;
    }
    LogFor(clip, std::string(what) + " " + Number(value) + " must not be negative; using 0");
    return 0.0f;
}

// Works on a copy and gives nothing only when the length is unusable; other bad values are logged
// and replaced. Order matters: noiseMix is settled before it decides whether the frequencies
// count, and each start value is repaired before its end value falls back to it.
std::optional<Prepared> Prepare(const Layer& in, int sampleRate, const std::string& clip) {
    Layer l = in;
    if (!std::isfinite(l.seconds) || l.seconds <= 0.0f) {
        LogFor(clip, "a layer lasts " + Number(l.seconds) + " s; skipped (give it a length)");
        return std::nullopt;
    }
    if (l.seconds > MaxSeconds) {
        LogFor(clip, "a layer lasts " + Number(l.seconds) + " s; cut to " + Number(MaxSeconds));
        l.seconds = MaxSeconds;
    }
    // With delay and length each capped at 120 s, a clip made of layers cannot exceed 240 s.
    l.delay = std::min(NonNegativeOr(l.delay, clip, "delay"), MaxSeconds);

    if (!std::isfinite(l.noiseMix) || l.noiseMix < 0.0f || l.noiseMix > 1.0f) {
        LogFor(clip, "noiseMix " + Number(l.noiseMix) + " must lie in 0..1; clamped");
        l.noiseMix = std::isfinite(l.noiseMix) ? std::clamp(l.noiseMix, 0.0f, 1.0f) : 0.0f;
    }
    const float nyquist = 0.5f * static_cast<float>(sampleRate);
    // The same test as `tonal` in RenderInto, so frequencies are valid wherever they are used, and
    // a pure noise layer may leave them at odd values without a log line. Keep the two in step.
    if (l.wave != Wave::Noise && l.noiseMix < 1.0f) {
        l.freqStart = PositiveOr(l.freqStart, 440.0f, clip, "freqStart");
        l.freqEnd =
            l.freqEnd == 0.0f ? l.freqStart : PositiveOr(l.freqEnd, l.freqStart, clip, "freqEnd");
        // Half the sample rate is the highest pitch samples can carry: 24000 Hz at a rate of
        // 48000.
        l.freqStart = std::min(l.freqStart, nyquist);
        l.freqEnd = std::min(l.freqEnd, nyquist);
    }
    if (!std::isfinite(l.duty) || l.duty <= 0.0f || l.duty >= 1.0f) {
        LogFor(clip, "square duty " + Number(l.duty) + " must lie between 0 and 1; using 0.5");
        l.duty = 0.5f;
    }
    // A negative gain is let through; it flips the layer's polarity.
    if (!std::isfinite(l.gain)) {
        LogFor(clip, "gain is not a number; using 0");
        l.gain = 0.0f;
    }
    l.vibratoHz = NonNegativeOr(l.vibratoHz, clip, "vibratoHz");
    l.vibratoSemitones = NonNegativeOr(l.vibratoSemitones, clip, "vibratoSemitones");

    Envelope& e = l.env;
    // The minimums are applied after the repair, so an attack of 0 becomes 1 ms, or 48 frames at
    // 48000, without a complaint.
    e.attack = std::max(NonNegativeOr(e.attack, clip, "attack"), MinAttack);
    e.decay = NonNegativeOr(e.decay, clip, "decay");
    e.release = std::max(NonNegativeOr(e.release, clip, "release"), MinRelease);
    if (!std::isfinite(e.sustain) || e.sustain < 0.0f || e.sustain > 1.0f) {
        LogFor(clip, "sustain " + Number(e.sustain) + " must lie in 0..1; clamped");
        e.sustain = std::isfinite(e.sustain) ? std::clamp(e.sustain, 0.0f, 1.0f) : 0.0f;
    }
    // Squeeze attack and release into a layer too short for them, keeping their proportion,
    // rather than letting the release start before the sound has begun.
    if (e.attack + e.release > l.seconds) {
        // An attack of 0.3 s and a release of 0.1 s in a 0.2 s layer give a scale of 0.5, so 0.15
        // s and 0.05 s. This can go below the minimums above; EnvelopeShape still keeps one frame
        // of each.
        const float scale = l.seconds / (e.attack + e.release);
        e.attack *= scale;
        e.release *= scale;
    }

    Filter& f = l.filter;
    if (f.kind != FilterKind::None) {
        // Stays short of half the rate (21600 Hz at 48000), where sin(w0) in Biquad::Set would
        // shrink to zero and take the damping with it.
        const float top = 0.45f * static_cast<float>(sampleRate);
        f.cutoffStart =
            std::clamp(PositiveOr(f.cutoffStart, 1000.0f, clip, "cutoffStart"), 10.0f, top);
        f.cutoffEnd =
            f.cutoffEnd == 0.0f
                ? f.cutoffStart
                : std::clamp(PositiveOr(f.cutoffEnd, f.cutoffStart, clip, "cutoffEnd"), 10.0f, top);
        // The lower bound also keeps the division by q in Biquad::Set well away from zero.
        f.resonance =
            std::clamp(PositiveOr(f.resonance, 0.707f, clip, "filter resonance"), 0.3f, 20.0f);
    }

    Prepared p;
    p.layer = l;
    p.frames = std::max<int64_t>(1, ToFrames(l.seconds, sampleRate));
    return p;
}

// Removes the step a naive saw or square has at its wrap, which would alias into a buzz.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        // Just after the wrap: t becomes the fraction of a sample since the jump, and the
        // correction goes from -1 at the jump through -0.25 halfway to 0 one sample later.
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        // Just before the wrap: the mirror image, rising from 0 one sample ahead through 0.25
        // halfway to 1 at the jump.
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Holds no state: the caller advances `phase`, which must stay in 0 to 1 (1 excluded), and passes
// `dt`, the part of a period covered by one sample.
double Oscillator(Wave wave, double phase, double dt, double duty) {
    switch (wave) {
    case Wave::Sine:
        return std::sin(2.0 * std::numbers::pi * phase);
    case Wave::Square: {
        // Phase measured from the falling edge, so the same PolyBlep can smooth that step too.
        // With duty 0.5, phase 0.2 gives -0.3, which wraps to 0.7.
        double shifted = phase - duty;
        if (shifted < 0.0) {
            shifted += 1.0;
        }
        // With duty 0.25 the mean is -0.5, so the levels end up at 1.5 for a quarter of the period
        // and -0.5 for the rest, which average to zero.
        const double naive = phase < duty ? 1.0 : -1.0;
        // Subtracting the mean keeps a narrow pulse from pushing the mix off centre.
        return naive + PolyBlep(phase, dt) - PolyBlep(shifted, dt) - (2.0 * duty - 1.0);
    }
    case Wave::Saw:
        // The naive ramp falls from 1 to -1 at the wrap. The correction brings both sides of that
        // drop to 0, its midpoint.
        return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Triangle: {
        // Starts at zero going up, like the sine, so layers line up.
        double t = phase + 0.25;
        if (t >= 1.0) {
            t -= 1.0;
        }
        // Phase 0 gives 0, phase 0.25 the peak of 1, and phase 0.75 the low of -1. The shape has
        // corners but no jumps, so it needs no PolyBlep.
        return 1.0 - 4.0 * std::fabs(t - 0.5);
    }
    case Wave::Noise:
        // RenderInto draws the noise itself, since it needs a generator with state.
        return 0.0;
    }
    return 0.0;
}

// A second-order filter in transposed direct form II. The default coefficients pass the input
// through unchanged.
class Biquad {
  public:
    // Replaces the coefficients but leaves z1 and z2 alone, so a sweep can call it mid-layer
    // without restarting the filter. Any kind other than LowPass is treated as high-pass;
    // RenderInto does not call it for None.
    void Set(FilterKind kind, double cutoff, double q, double sampleRate) {
        const double w0 = 2.0 * std::numbers::pi * cutoff / sampleRate;
        const double cosW = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        // Every coefficient is divided by a0 here, which spares Step a division per sample.
        const double a0 = 1.0 + alpha;
        if (kind == FilterKind::LowPass) {
            b0 = static_cast<float>((1.0 - cosW) * 0.5 / a0);
            b1 = static_cast<float>((1.0 - cosW) / a0);
        } else {
            b0 = static_cast<float>((1.0 + cosW) * 0.5 / a0);
            b1 = static_cast<float>(-(1.0 + cosW) / a0);
        }
        b2 = b0;
        a1 = static_cast<float>(-2.0 * cosW / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
    }
    float Step(float x) {
        // The order is fixed: y needs the old z1, and z1 needs the old z2 before that is
        // overwritten.
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

  private:
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
};

// Per-sample envelope level for a layer of `frames` samples whose gate closes `release`
// before its end.
class EnvelopeShape {
  public:
    // The stages are counted in whole frames. `releaseFrom` must come last, because Held reads
    // attack, decay and sustain.
    EnvelopeShape(const Envelope& e, int64_t frames, int sampleRate) {
        const double rate = sampleRate;
        // At least one frame, since Held divides by it.
        attack = std::max<int64_t>(1, ToFrames(e.attack, rate));
        decay = ToFrames(e.decay, rate);
        // The release may fill the whole layer but not exceed it, so the gate is never negative.
        release = std::clamp<int64_t>(ToFrames(e.release, rate), 1, frames);
        gate = frames - release;
        sustain = e.sustain;
        // The release starts from the level actually reached, so a gate that closes mid-decay
        // causes no jump. With attack 48, decay 1000, sustain 0.5 and the gate at 548, that level
        // is 0.5 + 0.5 * 0.25 = 0.625.
        releaseFrom = Held(gate);
    }
    float At(int64_t n) const {
        if (n < gate) {
            return Held(n);
        }
        // The + 1 makes x exactly 1 on the layer's last frame, so that sample is silent.
        const float x = static_cast<float>(n - gate + 1) / static_cast<float>(release);
        const float left = std::max(0.0f, 1.0f - x);
        return releaseFrom * left * left;
    }

  private:
    float Held(int64_t n) const {
        if (n < attack) {
            return static_cast<float>(n) / static_cast<float>(attack);
        }
        // With a decay of 0 this test cannot pass after the attack, so the division below never
        // sees zero.
        if (n < attack + decay) {
            const float x = static_cast<float>(n - attack) / static_cast<float>(decay);
            const float left = 1.0f - x;
            return sustain + (1.0f - sustain) * left * left;
        }
        return sustain;
    }
    int64_t attack = 1, decay = 0, release = 1, gate = 0;
    float sustain = 1.0f, releaseFrom = 1.0f;
};

// Adds one prepared layer into `out` starting at `start`. With `wrap`, samples past the end
// continue at the beginning (a loop's tail); without, they are dropped.
void RenderInto(const Prepared& p, int sampleRate, int64_t start, std::vector<float>& out,
                bool wrap) {
    const Layer& l = p.layer;
    const int64_t frames = p.frames;
    const double span = static_cast<double>(frames);
    const int64_t length = static_cast<int64_t>(out.size());
    // Must come before `start % length`, which would divide by zero.
    if (length == 0) {
        return;
    }
    const double rate = sampleRate;
    const EnvelopeShape envelope(l.env, frames, sampleRate);
    const bool tonal = l.wave != Wave::Noise && l.noiseMix < 1.0f;
    const bool noisy = l.wave == Wave::Noise || l.noiseMix > 0.0f;
    // A noiseMix of 0.25 gives 0.75 tone and 0.25 noise; Wave::Noise ignores noiseMix altogether.
    const double toneShare = l.wave == Wave::Noise ? 0.0 : 1.0 - l.noiseMix;
    const double noiseShare = l.wave == Wave::Noise ? 1.0 : l.noiseMix;

    // Exponential sweeps as a constant factor per sample: one multiply instead of a pow.
    double freq = l.freqStart;
    // Multiplying by this once per frame arrives at freqEnd after `frames` steps. A drop from 880
    // to 440 Hz passes 622 Hz at the halfway point: equal time per musical interval, not per
    // hertz.
    const double freqFactor =
        tonal ? std::exp(std::log(static_cast<double>(l.freqEnd) / l.freqStart) / span) : 1.0;
    const bool vibrato = tonal && l.vibratoHz > 0.0f && l.vibratoSemitones > 0.0f;
    const double vibratoStep = l.vibratoHz / rate;
    double vibratoPhase = 0.0;

    const Filter& f = l.filter;
    const bool filtered = f.kind != FilterKind::None;
    const bool sweeping = filtered && f.cutoffEnd != f.cutoffStart;
    double cutoff = f.cutoffStart;
    const double cutoffFactor =
        sweeping ? std::exp(std::log(static_cast<double>(f.cutoffEnd) / f.cutoffStart) / span)
                 : 1.0;
    Biquad biquad;
    if (filtered) {
        biquad.Set(f.kind, cutoff, f.resonance, rate);
    }

    // Seeded afresh for each layer, so its noise does not depend on what was rendered earlier.
    Random noise(l.seed);
    double phase = 0.0;
    // A song note's delay can push its start past the loop's end; the modulo brings it back to the
    // matching place.
    int64_t index = start % length;
    if (!wrap && start >= length) {
        return;
    }
    for (int64_t n = 0; n < frames; ++n) {
        double value = 0.0;
        if (tonal) {
            double current = freq;
            if (vibrato) {
                // Depth is in semitones, so 12 would swing between half and double the pitch. Only
                // `current` is bent; `freq` keeps following the plain sweep.
                current *= std::exp2(l.vibratoSemitones / 12.0 *
                                     std::sin(2.0 * std::numbers::pi * vibratoPhase));
                vibratoPhase += vibratoStep;
                if (vibratoPhase >= 1.0) {
                    vibratoPhase -= 1.0;
                }
            }
            // Capped because vibrato can lift the pitch above half the rate; with dt at most 0.5,
            // one subtraction is enough to keep the phase below 1.
            const double dt = std::min(current / rate, 0.5);
            value = toneShare * Oscillator(l.wave, phase, dt, l.duty);
            phase += dt;
            if (phase >= 1.0) {
                phase -= 1.0;
            }
            freq *= freqFactor;
        }
        if (noisy) {
            // Reading the 32 random bits as signed and dividing by 2^31 spreads them from -1 to
            // just under 1.
            const double white =
                static_cast<double>(static_cast<int32_t>(noise.NextU32())) / 2147483648.0;
            value += noiseShare * white;
        }
        float sample = static_cast<float>(value);
        if (filtered) {
            // The cutoff itself moves on every sample; only the costly coefficients wait, 3000
            // updates a second at 48000.
            if (sweeping && n % FilterUpdateFrames == 0) {
                biquad.Set(f.kind, cutoff, f.resonance, rate);
            }
            sample = biquad.Step(sample);
            cutoff *= cutoffFactor;
        }
        // The envelope comes after the filter so that filter ringing cannot outlive it.
        out[static_cast<size_t>(index)] += sample * envelope.At(n) * l.gain;
        // In a loop, a layer longer than the buffer goes round again and adds to its own
        // beginning.
        if (++index == length) {
            if (!wrap) {
                return;
            }
            index = 0;
        }
    }
}

// Only ever turns down: a peak of 1.6 scales everything by 0.625, while a quiet clip is left as it
// is.
void ScaleToFullScale(std::vector<float>& samples) {
    // A comparison rather than std::max, which the size-optimised page build leaves as a call
    // per sample: this pass runs over whole songs.
    float peak = 0.0f;
    for (float s : samples) {
        const float level = std::fabs(s);
        if (level > peak) {
            peak = level;
        }
    }
    if (peak > 1.0f) {
        const float scale = 1.0f / peak;
        for (float& s : samples) {
            s *= scale;
        }
    }
}

struct SongShape {
    float bpm = 120.0f;
    int stepsPerBeat = 4;
    int64_t steps = 64;
    int64_t frames = 0;
};

// SongFrames passes null for `clipForLog` to get the same numbers silently, so its answer matches
// the clip SongRenderer allocates.
SongShape Shape(const Song& song, int sampleRate, const std::string* clipForLog) {
    auto complain = [&](const std::string& message) {
        if (clipForLog != nullptr) {
            LogFor(*clipForLog, message);
        }
    };
    SongShape s;
    s.bpm = song.bpm;
    if (!std::isfinite(s.bpm) || s.bpm <= 0.0f) {
        complain("tempo " + Number(song.bpm) + " bpm must be above 0; using 120");
        s.bpm = 120.0f;
    }
    s.stepsPerBeat = song.stepsPerBeat;
    if (s.stepsPerBeat < 1) {
        complain("stepsPerBeat " + std::to_string(song.stepsPerBeat) +
                 " must be 1 or more; using 4");
        s.stepsPerBeat = 4;
    }
    int beatsPerBar = song.beatsPerBar;
    if (beatsPerBar < 1) {
        complain("beatsPerBar " + std::to_string(song.beatsPerBar) + " must be 1 or more; using 4");
        beatsPerBar = 4;
    }
    int bars = song.bars;
    if (bars < 1) {
        complain("bars " + std::to_string(song.bars) + " must be 1 or more; using 1");
        bars = 1;
    }
    s.steps = static_cast<int64_t>(bars) * beatsPerBar * s.stepsPerBeat;
    // At 120 bpm with 4 steps per beat a step lasts 0.125 s, so 4 bars of 4 beats are 64 steps, 8
    // s, or 384000 frames at 48000.
    const double stepSeconds = 60.0 / (static_cast<double>(s.bpm) * s.stepsPerBeat);
    if (static_cast<double>(s.steps) * stepSeconds > MaxSeconds) {
        complain("the song lasts over " + Number(MaxSeconds) + " s; cut to fewer bars");
        // Cuts to whole bars so the loop still ends on a bar line: with 2 s bars, 60 of them fit.
        // At least one bar is kept.
        const auto fit =
            static_cast<int64_t>(MaxSeconds / (stepSeconds * beatsPerBar * s.stepsPerBeat));
        s.steps = std::max<int64_t>(1, fit) * beatsPerBar * s.stepsPerBeat;
    }
    s.frames = ToFrames(static_cast<double>(s.steps) * stepSeconds, sampleRate);
    s.frames = std::max<int64_t>(s.frames, 1);
    return s;
}

// Tokens of a pattern: a note number, or one of these.
constexpr int Rest = -1;
// The markers are negative so that they cannot be mistaken for notes, which run from 0 to 127.
constexpr int Hold = -2;
constexpr int Hit = -3;

// Each token yields exactly one step, and an unreadable one becomes a rest, so the steps after it
// stay on time. "C4 - . x" gives 60, Hold, Rest, Hit. Only the first bad token of a track is
// logged.
std::vector<int> ParsePattern(const Track& track, const std::string& clip) {
    std::vector<int> steps;
    const std::string& text = track.pattern;
    size_t i = 0;
    bool complained = false;
    while (i < text.size()) {
        // The cast matters: std::isspace is undefined for negative values, which a plain char may
        // hold for non-ASCII bytes.
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::string_view token(text.data() + i, end - i);
        if (token == ".") {
            steps.push_back(Rest);
        } else if (token == "-") {
            steps.push_back(Hold);
        } else if (token == "x" || token == "X") {
            steps.push_back(Hit);
        } else if (auto note = ParseNote(token)) {
            steps.push_back(*note);
        } else {
            if (!complained) {
                LogFor(clip, "track '" + track.name + "' step " + std::to_string(steps.size()) +
                                 " '" + std::string(token) +
                                 "' is not a note (C4, F#3, Bb2, 60), x, . or -; resting there");
                complained = true;
            }
            steps.push_back(Rest);
        }
        i = end;
    }
    return steps;
}

} // namespace

std::optional<int> ParseNote(std::string_view token) {
    if (token.empty()) {
        return std::nullopt;
    }
    // Takes one to three digits after an optional minus, so the value cannot overflow. An empty
    // string fails, which is why a letter without an octave is no note.
    auto parseInt = [](std::string_view digits, int& value) {
        bool negative = false;
        if (!digits.empty() && digits.front() == '-') {
            negative = true;
            digits.remove_prefix(1);
        }
        if (digits.empty() || digits.size() > 3) {
            return false;
        }
        value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        value = negative ? -value : value;
        return true;
    };
    int value = 0;
    if (token.front() >= '0' && token.front() <= '9') {
        if (!parseInt(token, value) || value > 127) {
            return std::nullopt;
        }
        return value;
    }
    // Semitones above C for A..G.
    static constexpr int LetterSemitone[] = {9, 11, 0, 2, 4, 5, 7};
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
    if (letter < 'A' || letter > 'G') {
        return std::nullopt;
    }
    // The table starts at A, so A is 9, B is 11 and C is 0.
    int semitone = LetterSemitone[letter - 'A'];
    std::string_view rest = token.substr(1);
    // The letter is already taken off, so a 'b' here can only be a flat. "Bb2" gives 11 - 1 = 10,
    // then (2 + 1) * 12 + 10 = 46.
    if (!rest.empty() && (rest.front() == '#' || rest.front() == 'b')) {
        semitone += rest.front() == '#' ? 1 : -1;
        rest.remove_prefix(1);
    }
    int octave = 0;
    if (!parseInt(rest, octave)) {
        return std::nullopt;
    }
    // Octave -1 starts at note 0. A sharp or flat may cross the octave: "Cb4" is 60 - 1 = 59. The
    // range check follows because "G9" is 127 but "G#9" is 128.
    const int note = (octave + 1) * 12 + semitone;
    if (note < 0 || note > 127) {
        return std::nullopt;
    }
    return note;
}

float MidiToHz(float note) {
    return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

struct LayerRenderer::State {
    AudioClip clip;
    std::vector<Prepared> prepared;
    // Layers before this index are already summed into the clip.
    size_t next = 0;
    bool done = false;
};

// Does all the checking and allocates the full buffer up front, leaving only rendering to Step.
// `name` is moved last because the log lines above need it.
LayerRenderer::LayerRenderer(std::string name, const std::vector<Layer>& layers, int sampleRate)
    : state(std::make_unique<State>()) {
    State& s = *state;
    s.clip.sampleRate = SanitizeRate(sampleRate, name);
    s.prepared.reserve(layers.size());
    int64_t total = 0;
    for (const auto& layer : layers) {
        if (auto p = Prepare(layer, s.clip.sampleRate, name)) {
            // The clip reaches to the latest end: a 0.25 s layer delayed by 0.5 s needs 24000 +
            // 12000 frames at 48000.
            total = std::max(total, ToFrames(p->layer.delay, s.clip.sampleRate) + p->frames);
            s.prepared.push_back(*p);
        }
    }
    if (s.prepared.empty()) {
        LogFor(name, "has no layer that can sound; the clip is empty");
    }
    s.clip.samples.assign(static_cast<size_t>(total), 0.0f);
    s.clip.name = std::move(name);
}

LayerRenderer::~LayerRenderer() = default;

bool LayerRenderer::Step(int layers) {
    State& s = *state;
    for (; !s.done && layers > 0 && s.next < s.prepared.size(); --layers) {
        const Prepared& p = s.prepared[s.next++];
        const int64_t start = ToFrames(p.layer.delay, s.clip.sampleRate);
        RenderInto(p, s.clip.sampleRate, start, s.clip.samples, false);
    }
    // Reached in the same call that renders the last layer; `done` keeps later calls from scaling
    // again. Without any layers, the first call completes the clip even with a budget of 0.
    if (!s.done && s.next == s.prepared.size()) {
        ScaleToFullScale(s.clip.samples);
        s.done = true;
    }
    return s.done;
}

AudioClip LayerRenderer::Finish() {
    while (!Step(1 << 20)) {
    }
    // Moves the samples out of the state, so a second call would not get them again.
    return std::move(state->clip);
}

AudioClip Render(std::string name, const std::vector<Layer>& layers, int sampleRate) {
    return LayerRenderer(std::move(name), layers, sampleRate).Finish();
}

int64_t SongFrames(const Song& song, int sampleRate) {
    return Shape(song, sampleRate > 0 ? sampleRate : DefaultRate, nullptr).frames;
}

// The song's state between steps: the track and the step of its pattern that come next.
struct SongRenderer::State {
    AudioClip clip;
    Song song;
    SongShape shape;
    size_t track = 0;
    bool trackReady = false; // the fields below belong to `track`
    std::vector<int> pattern;
    Layer base;
    std::string where;
    double sweepRatio = 1.0;
    int64_t delayFrames = 0;
    uint32_t noteIndex = 0;
    int64_t step = 0;
    bool done = false;

    // Step boundaries from the exact total, so rounding never accumulates into drift and the
    // last step ends exactly on the loop point.
    int64_t StepFrame(int64_t at) const { return at * shape.frames / shape.steps; }

    // Readies `track` for its notes; false when it stays silent.
    bool StartTrack() {
        const Track& t = song.tracks[track];
        const std::string& name = clip.name;
        pattern = ParsePattern(t, name);
        if (pattern.empty()) {
            LogFor(name, "track '" + t.name + "' has an empty pattern; it stays silent");
            return false;
        }
        if (static_cast<int64_t>(pattern.size()) > shape.steps) {
            LogFor(name, "track '" + t.name + "' has " + std::to_string(pattern.size()) +
                             " steps but the song only " + std::to_string(shape.steps) +
                             "; the rest is ignored");
        }
        const Layer& instrument = t.instrument;
        // Probe the instrument once so its complaints are logged once, not once per note.
        Layer probe = instrument;
        // The probe lasts at least as long as attack plus release, so Prepare does not squeeze the
        // envelope that every note will copy.
        probe.seconds = std::max(1.0f, instrument.env.attack + instrument.env.release);
        where = name + "' track '" + t.name;
        const std::optional<Prepared> checked = Prepare(probe, clip.sampleRate, where);
        if (!checked) {
            return false;
        }
        base = checked->layer;
        // Prepare has turned a tonal instrument's freqEnd of 0 into freqStart, so no sweep means a
        // ratio of 1. A drop from 150 to 50 Hz is a third, so a note at 220 Hz ends near 73 Hz.
        sweepRatio = static_cast<double>(base.freqEnd) / static_cast<double>(base.freqStart);
        // Kept apart from the notes, whose own delay is zeroed, and added to each start frame when
        // rendering.
        delayFrames = ToFrames(base.delay, clip.sampleRate);
        noteIndex = 0;
        step = 0;
        return true;
    }

    // Renders the note that starts at `step` or later; false when the track has no more.
    bool NextNote() {
        const double rate = clip.sampleRate;
        const int64_t size = static_cast<int64_t>(pattern.size());
        for (; step < shape.steps; ++step) {
            // The modulo repeats the pattern through the song, cutting off the last repeat if it
            // does not fit.
            const int token = pattern[static_cast<size_t>(step % size)];
            if (token == Rest || token == Hold) {
                // A hold with no note before it (the song's first step) has nothing to hold.
                continue;
            }
            // Counts the note's own step plus the holds after it: "C4 - - ." gives 3. The
            // lookahead wraps too, so a hold that opens the pattern extends a note that closed the
            // previous repeat.
            int64_t held = 1;
            while (step + held < shape.steps &&
                   pattern[static_cast<size_t>((step + held) % size)] == Hold) {
                ++held;
            }
            Layer note = base;
            note.delay = 0.0f;
            // A hit keeps the instrument's own start and end frequencies.
            if (token != Hit) {
                const float hz = MidiToHz(static_cast<float>(token));
                note.freqStart = hz;
                note.freqEnd = static_cast<float>(hz * sweepRatio);
            }
            // Taken from the step boundaries instead of a fixed step length, so a note ends
            // exactly where the next step begins, even when steps differ by a frame.
            const int64_t holdFrames = StepFrame(step + held) - StepFrame(step);
            note.seconds =
                static_cast<float>(static_cast<double>(holdFrames) / rate) + base.env.release;
            // Every note gets its own noise, deterministically, so hats do not sound stamped.
            note.seed = song.tracks[track].instrument.seed + noteIndex * 7919u;
            // Counts notes, not steps, and restarts with each track, so rests do not change the
            // noise.
            ++noteIndex;
            // Checked again because length and pitch are new for each note; a short one may need
            // its envelope squeezed.
            if (auto p = Prepare(note, clip.sampleRate, where)) {
                RenderInto(*p, clip.sampleRate, StepFrame(step) + delayFrames, clip.samples, true);
            }
            // One step is enough: the held steps are Hold tokens, which the loop skips on the next
            // call.
            ++step;
            return true;
        }
        return false;
    }
};

// The name is stored first because the checks log with it, and the rate is settled before Shape
// turns seconds into frames.
SongRenderer::SongRenderer(std::string name, Song song, int sampleRate)
    : state(std::make_unique<State>()) {
    State& s = *state;
    s.clip.name = std::move(name);
    s.clip.sampleRate = SanitizeRate(sampleRate, s.clip.name);
    s.song = std::move(song);
    s.shape = Shape(s.song, s.clip.sampleRate, &s.clip.name);
    s.clip.samples.assign(static_cast<size_t>(s.shape.frames), 0.0f);
}

SongRenderer::~SongRenderer() = default;

bool SongRenderer::Step(int notes) {
    State& s = *state;
    while (!s.done) {
        if (!s.trackReady) {
            // All tracks are summed by now, so this is the one place where the song is scaled.
            if (s.track >= s.song.tracks.size()) {
                ScaleToFullScale(s.clip.samples);
                s.done = true;
                break;
            }
            if (!s.StartTrack()) {
                ++s.track;
                continue;
            }
            s.trackReady = true;
        }
        // Stops with the track still open. After the last note, another call with a positive
        // budget is needed to find the track finished and return true; Step(0) cannot get past
        // this point.
        if (notes <= 0) {
            return false;
        }
        // Only rendered notes use up the budget; finding the end of a track or skipping a silent
        // one is free.
        if (s.NextNote()) {
            --notes;
        } else {
            s.trackReady = false;
            ++s.track;
        }
    }
    return true;
}

AudioClip SongRenderer::Finish() {
    while (!Step(1 << 20)) {
    }
    return std::move(state->clip);
}

AudioClip Sequence(std::string name, const Song& song, int sampleRate) {
    return SongRenderer(std::move(name), song, sampleRate).Finish();
}

} // namespace engine::synth
