#include "engine/audio/loudness.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/clip.hpp"

namespace engine::loudness {

float ToDb(float amplitude) {
    if (!(amplitude > 0.0f)) {
        return SilenceDb;
    }
    return std::max(SilenceDb, 20.0f * std::log10(amplitude));
}

float LoudestWindowDb(const std::vector<float>& samples, int sampleRate, float windowSeconds) {
    if (samples.empty() || sampleRate <= 0) {
        return SilenceDb;
    }
    const size_t window = std::clamp<size_t>(
        static_cast<size_t>(std::lround(windowSeconds * static_cast<float>(sampleRate))), 1,
        samples.size());
    const size_t hop = std::max<size_t>(1, window / 4);
    // Running sums of squares, in double so that long clips lose nothing.
    std::vector<double> prefix(samples.size() + 1, 0.0);
    for (size_t i = 0; i < samples.size(); ++i) {
        prefix[i + 1] = prefix[i] + static_cast<double>(samples[i]) * samples[i];
    }
    double loudest = 0.0;
    for (size_t start = 0; start + window <= samples.size(); start += hop) {
        loudest = std::max(loudest, prefix[start + window] - prefix[start]);
    }
    // The tail that the hops stepped over.
    loudest = std::max(loudest, prefix[samples.size()] - prefix[samples.size() - window]);
    return ToDb(static_cast<float>(std::sqrt(loudest / static_cast<double>(window))));
}

std::vector<float> HighPassed(const std::vector<float>& samples, int sampleRate, float hz) {
    std::vector<float> out(samples.size());
    if (samples.empty() || sampleRate <= 0) {
        return out;
    }
    // A biquad high-pass with Q = 1/sqrt(2): a second-order Butterworth.
    const double w0 = 2.0 * M_PI * hz / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + cosw) / 2.0 / a0;
    const double b1 = -(1.0 + cosw) / a0;
    const double b2 = b0;
    const double a1 = -2.0 * cosw / a0;
    const double a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double x = samples[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(y);
    }
    return out;
}

Figures Measure(const AudioClip& clip, float gain, float windowSeconds) {
    Figures f;
    std::vector<float> scaled(clip.samples.size());
    float peak = 0.0f;
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        scaled[i] = clip.samples[i] * gain;
        peak = std::max(peak, std::fabs(scaled[i]));
    }
    f.peakDb = ToDb(peak);
    f.loudestDb = LoudestWindowDb(scaled, clip.sampleRate, windowSeconds);
    f.phoneDb = LoudestWindowDb(HighPassed(scaled, clip.sampleRate, PhoneHighPassHz),
                                clip.sampleRate, windowSeconds);
    return f;
}

} // namespace engine::loudness
