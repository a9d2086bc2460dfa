// Audio sources through the real mixer, rendered by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

class AudioSourceTest : public EngineFixture {
  protected:
    Mixer mixer{48000};
    void SetUp() override {
        synth::Layer beep;
        beep.wave = synth::Wave::Square;
        beep.freqStart = 440;
        beep.seconds = 0.2f;
        ClipBank::Global().Add(std::make_shared<AudioClip>(synth::Render("TestBeep", {beep})));
        EngineOptions o;
        o.mixer = &mixer;
        MakeEngine(RegisterAudio, o);
        LoadInline(R"({"scene": "A", "root": [
          {"name": "Beeper", "components": [{"type": "AudioSource", "clip": "TestBeep", "volume": 0.8}]},
          {"name": "Music", "components": [{"type": "AudioSource", "clip": "TestBeep", "loop": true, "playOnAwake": true}]},
          {"name": "Broken", "components": [{"type": "AudioSource", "clip": "NoSuchClip"}]}]})");
    }
    void TearDown() override { engine.reset(); } // before the mixer it plays through
    float Rms(int frames) {
        std::vector<float> buf(static_cast<size_t>(frames) * 2);
        mixer.Render(buf.data(), frames, 2);
        double sum = 0;
        for (float s : buf) {
            sum += static_cast<double>(s) * s;
        }
        return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
    }
};

TEST_F(AudioSourceTest, PlayMuteAndStop) {
    auto* music = Get<AudioSource>("Music");
    music->Stop();
    Rms(4800);
    auto* beeper = Get<AudioSource>("Beeper");
    EXPECT_TRUE(beeper->HasClip());
    EXPECT_FALSE(beeper->IsPlaying());
    beeper->Play();
    EXPECT_TRUE(beeper->IsPlaying());
    EXPECT_GT(Rms(2400), 0.05f) << "a synthesized clip is not silence";
    beeper->SetMute(true);
    Rms(960); // the volume ramp
    EXPECT_LT(Rms(960), 1e-4f);
    EXPECT_TRUE(beeper->IsPlaying()) << "muted is still playing";
    beeper->Stop();
    EXPECT_FALSE(beeper->IsPlaying());
}

TEST_F(AudioSourceTest, OneShotsEndAndLoopsGoOn) {
    auto* beeper = Get<AudioSource>("Beeper");
    auto* music = Get<AudioSource>("Music");
    EXPECT_TRUE(music->IsPlaying()) << "played on awake";
    beeper->Play();
    Rms(48000); // a second: far past the 0.2 s clip
    EXPECT_FALSE(beeper->IsPlaying());
    EXPECT_TRUE(music->IsPlaying());
    Find("Music")->SetActive(false);
    EXPECT_FALSE(music->IsPlaying()) << "a disabled source stops";
}

TEST_F(AudioSourceTest, AMissingClipIsLoggedNotPlayed) {
    auto* broken = Get<AudioSource>("Broken");
    LogCapture log;
    EXPECT_FALSE(broken->HasClip());
    broken->Play();
    EXPECT_FALSE(broken->IsPlaying());
    EXPECT_TRUE(log.Contains("has no clip 'NoSuchClip'"));
}

} // namespace
