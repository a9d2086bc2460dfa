#include "engine/audio/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/clip.hpp"

namespace engine {
namespace {

AudioClip Sine(float hz, float amplitude, float seconds, int rate = 48000) {
    AudioClip clip;
    clip.sampleRate = rate;
    const size_t n = static_cast<size_t>(seconds * static_cast<float>(rate));
    for (size_t i = 0; i < n; ++i) {
        clip.samples.push_back(amplitude *
                               static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate)));
    }
    return clip;
}

struct SineCase {
    float hz;
    float amplitude;
    float loudestDb; // RMS of a sine: its amplitude -3 dB
    float phoneDb;   // a second-order high-pass at 400 Hz: -3 dB there, -12 dB an octave down
};

TEST(Loudness, SinesMeasureAsTheirRmsAndThePhoneFilterFollowsItsSlope) {
    const SineCase cases[] = {
        {1000.0f, 1.0f, -3.01f, -3.2f}, // well above the corner: nearly all of it
        {400.0f, 0.5f, -9.03f, -12.0f}, // at the corner: 3 dB down
        {200.0f, 1.0f, -3.01f, -15.3f}, // an octave down: about 12 dB
        {100.0f, 1.0f, -3.01f, -27.1f}, // two octaves: about 24 dB
    };
    for (const SineCase& c : cases) {
        const loudness::Figures f = loudness::Measure(Sine(c.hz, c.amplitude, 0.5f));
        EXPECT_NEAR(f.peakDb, loudness::ToDb(c.amplitude), 0.05f) << c.hz;
        EXPECT_NEAR(f.loudestDb, c.loudestDb, 0.1f) << c.hz;
        EXPECT_NEAR(f.phoneDb, c.phoneDb, 0.4f) << c.hz;
    }
}

TEST(Loudness, TheLoudestWindowFindsAShortBurstInSilence) {
    AudioClip clip = Sine(1000.0f, 0.5f, 0.05f);
    clip.samples.insert(clip.samples.begin(), 48000, 0.0f); // a second of silence first
    clip.samples.insert(clip.samples.end(), 24000, 0.0f);
    EXPECT_NEAR(loudness::Measure(clip).loudestDb, -9.03f, 0.3f);
    // Gain scales every figure.
    EXPECT_NEAR(loudness::Measure(clip, 0.5f).loudestDb, -15.05f, 0.3f);
    EXPECT_EQ(loudness::Measure(AudioClip{}).loudestDb, loudness::SilenceDb);
    AudioClip silent;
    silent.samples.assign(4800, 0.0f);
    EXPECT_EQ(loudness::Measure(silent).phoneDb, loudness::SilenceDb);
}

} // namespace
} // namespace engine
