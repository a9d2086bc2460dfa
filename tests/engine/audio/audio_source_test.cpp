// Audio sources through the real mixer, rendered by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

// SetUp leaves Music looping through playOnAwake, so a test that measures another source has to
// stop it first. Clip time passes as Rms renders: 4800 frames are 0.1 s.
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
    // The buffer is interleaved stereo, so the mean runs over both channels: a steady 0.5 gives
    // 0.5. Rendering also moves the voices on, so some calls ignore the result and just let time
    // pass. frames must be above zero, or the mean divides zero by zero.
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
    // The loop would count in the figures below, so it is stopped and its fade rendered away
    // before the beep starts.
    music->Stop();
    Rms(4800);
    auto* beeper = Get<AudioSource>("Beeper");
    EXPECT_TRUE(beeper->HasClip());
    EXPECT_FALSE(beeper->IsPlaying());
    beeper->Play();
    EXPECT_TRUE(beeper->IsPlaying());
    // The renders up to the muted check add up to 2400 + 960 + 960 frames, or 0.09 s, so the 0.2 s
    // beep cannot have run out by then.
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
    // The capture starts after SetUp has loaded the scene, so the line it must find has to come
    // from the calls below.
    LogCapture log;
    EXPECT_FALSE(broken->HasClip());
    broken->Play();
    EXPECT_FALSE(broken->IsPlaying());
    EXPECT_TRUE(log.Contains("has no clip 'NoSuchClip'"));
}

// A clip made in three steps, counting the steps it was given.
ClipBank::ClipStep ThreeSteps(const std::string& name, int& steps) {
    // The name is copied but the counter is held by reference, so the caller's int must live as
    // long as the step can still be called. False means call again; on the third call ++steps
    // gives 3, the clip is written to out and true ends the work.
    return [name, &steps](AudioClip& out) {
        if (++steps < 3) {
            return false;
        }
        synth::Layer beep;
        beep.freqStart = 660;
        beep.seconds = 0.1f;
        out = synth::Render(name, {beep});
        return true;
    };
}

TEST(ClipBank, APendingClipIsMadeInSpareTimeOrWhenFirstAskedFor) {
    ClipBank bank;
    int spareSteps = 0, askedSteps = 0;
    bank.AddPending("Pending.Spare", ThreeSteps("Pending.Spare", spareSteps));
    bank.AddPending("Pending.Asked", ThreeSteps("Pending.Asked", askedSteps));
    EXPECT_TRUE(bank.Has("Pending.Spare"));
    EXPECT_TRUE(bank.Has("Pending.Asked"));
    EXPECT_TRUE(bank.HasPending());
    EXPECT_EQ(spareSteps, 0) << "nothing is made before it is asked for";

    // No time to spare still gets one step done, oldest first.
    EXPECT_TRUE(bank.BuildPending(0));
    EXPECT_EQ(spareSteps, 1);
    EXPECT_EQ(askedSteps, 0);

    // Asking finishes a clip there and then, whatever its turn.
    std::shared_ptr<const AudioClip> asked = bank.Get("Pending.Asked");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->name, "Pending.Asked");
    EXPECT_FALSE(asked->samples.empty());
    // One Get ran all three steps, while the older pending clip stayed at its first.
    EXPECT_EQ(askedSteps, 3);
    EXPECT_EQ(bank.Get("Pending.Asked"), asked) << "made once";

    // The spare clip has had 1 of its 3 steps. BuildPending may return false only once nothing is
    // left to make, or the checks after the loop fail.
    while (bank.BuildPending(0)) {
    }
    EXPECT_FALSE(bank.HasPending());
    EXPECT_EQ(spareSteps, 3);
    ASSERT_NE(bank.Get("Pending.Spare"), nullptr);
    EXPECT_EQ(bank.Get("Nothing"), nullptr);
    EXPECT_FALSE(bank.Has("Nothing"));
}

TEST(ClipBank, AClipGivenOutrightReplacesAPendingOne) {
    ClipBank bank;
    int steps = 0;
    bank.AddPending("Pending.Replaced", ThreeSteps("Pending.Replaced", steps));
    auto given = std::make_shared<AudioClip>();
    given->name = "Pending.Replaced";
    given->samples = {0.5f, -0.5f};
    // Add has to drop the pending entry of the same name, or a later build could overwrite the
    // given clip. The count of 0 at the end shows that neither pending step ever ran.
    bank.Add(given);
    EXPECT_FALSE(bank.HasPending());
    EXPECT_EQ(bank.Get("Pending.Replaced"), given);
    // And a pending clip never replaces one that is made.
    bank.AddPending("Pending.Replaced", ThreeSteps("Pending.Replaced", steps));
    EXPECT_FALSE(bank.HasPending());
    EXPECT_EQ(steps, 0);
}

TEST(ClipBank, APendingClipWithNothingToMakeItIsLoggedAndLeftOut) {
    ClipBank bank;
    LogCapture log;
    bank.AddPending("Pending.Empty", nullptr);
    EXPECT_TRUE(log.Contains("'Pending.Empty' has nothing to make it"));
    EXPECT_FALSE(bank.Has("Pending.Empty"));
    EXPECT_FALSE(bank.BuildPending(1));
}

TEST_F(AudioSourceTest, ASourcePlaysAClipThatIsStillPending) {
    int steps = 0;
    // The global bank outlives this test's counter, so the clip has to be finished before the test
    // returns. Nothing here calls BuildPending: using the source must be enough to get all three
    // steps done.
    ClipBank::Global().AddPending("TestPendingBeep", ThreeSteps("TestPendingBeep", steps));
    LoadInline(R"({"scene": "B", "root": [
      {"name": "Late", "components": [{"type": "AudioSource", "clip": "TestPendingBeep"}]}]})");
    auto* late = Get<AudioSource>("Late");
    EXPECT_TRUE(late->HasClip());
    late->Play();
    EXPECT_TRUE(late->IsPlaying());
    EXPECT_EQ(steps, 3);
}

} // namespace
