/*
 * Rates a clip's loudness in decibels by sliding a window of squared samples along it and keeping
 * the greatest sum. Both measuring functions size the window first, feed it in sample order and
 * read the result only after the last sample. Measure feeds two windows in the same loop, one with
 * the scaled samples and one with their filtered copy.
 */
#include "engine/audio/loudness.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/clip.hpp"

namespace engine::loudness {

float ToDb(float amplitude) {
    // Written as a negated test so that NaN, as well as zero, ends up here and not in the
    // logarithm.
    if (!(amplitude > 0.0f)) {
        return SilenceDb;
    }
    return std::max(SilenceDb, 20.0f * std::log10(amplitude));
}

namespace {

// The loudest window of squared samples, fed one at a time (a ring of the last window).
class LoudestWindow {
  public:
    explicit LoudestWindow(size_t window) : ring(window, 0.0f) {}
    void Add(float x) {
        const float sq = x * x;
        // Swapping the oldest square for the newest keeps the cost per sample the same for any
        // window length. Unfilled slots hold 0, so nothing is lost while the ring fills.
        sum += sq - ring[at];
        ring[at] = sq;
        at = at + 1 == ring.size() ? 0 : at + 1;
        if (++count >= ring.size()) {
            loudest = std::max(loudest, sum);
        }
    }
    float Db() const {
        // A clip shorter than the window counts over its own length.
        const double n = static_cast<double>(std::min(count, ring.size()));
        const double energy = count >= ring.size() ? loudest : sum;
        // A steady 0.5 averages 0.25 in squares, giving an RMS of 0.5, about -6 dB.
        return n > 0 ? ToDb(static_cast<float>(std::sqrt(std::max(0.0, energy) / n))) : SilenceDb;
    }

  private:
    std::vector<float> ring;
    size_t at = 0;
    size_t count = 0;
    double sum = 0.0;
    double loudest = 0.0;
};

size_t WindowLength(size_t samples, int sampleRate, float windowSeconds) {
    // At 48000 Hz, 0.05 s gives 2400 samples, but a 1000-sample clip gets 1000. Callers must rule
    // out an empty clip first, or the upper bound would fall below the lower.
    return std::clamp<size_t>(
        static_cast<size_t>(std::lround(windowSeconds * static_cast<float>(sampleRate))), 1,
        samples);
}

} // namespace

float LoudestWindowDb(const std::vector<float>& samples, int sampleRate, float windowSeconds) {
    if (samples.empty() || sampleRate <= 0) {
        return SilenceDb;
    }
    LoudestWindow loudest(WindowLength(samples.size(), sampleRate, windowSeconds));
    for (float x : samples) {
        loudest.Add(x);
    }
    return loudest.Db();
}

// One pass and two small rings, no copy of the clip: the page makes its clips between frames.
Figures Measure(const AudioClip& clip, float gain, float windowSeconds) {
    Figures f;
    if (clip.samples.empty() || clip.sampleRate <= 0) {
        return f;
    }
    const size_t window = WindowLength(clip.samples.size(), clip.sampleRate, windowSeconds);
    LoudestWindow full(window);
    LoudestWindow phone(window);
    const double w0 = 2.0 * M_PI * PhoneHighPassHz / clip.sampleRate;
    const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    // Dividing by a0 here spares the loop a division. The outer two input weights are equal, so b0
    // serves twice, and the three sum to zero, which makes a constant offset die away.
    const double b0 = (1.0 + cosw) / 2.0 / a0;
    const double b1 = -(1.0 + cosw) / a0;
    const double a1 = -2.0 * cosw / a0;
    const double a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float peak = 0.0f;
    for (float sample : clip.samples) {
        const float x = sample * gain;
        peak = std::max(peak, std::fabs(x));
        full.Add(x);
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        phone.Add(static_cast<float>(y));
    }
    f.peakDb = ToDb(peak);
    f.loudestDb = full.Db();
    f.phoneDb = phone.Db();
    return f;
}

} // namespace engine::loudness
