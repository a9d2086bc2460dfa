/*
 * Tests the sound manager's switches, cue playback and match-music fade in small scenes made by
 * SoundFixture. A test first sets the statics or the stored keys it needs, then Start brings up
 * the scene and the manager takes the switches from the store. From there the tests call the
 * manager directly, by operation name or through a SoundSettings panel, and compare the static
 * switches, the sources' mute and volume, the traced cues and the values a restarted store gives
 * back.
 */
#include "game/sound/sound_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "game/sound/sound_settings.hpp"
#include "tests/game/sound/sound_test_scene.hpp"

namespace game {
namespace {

using testing::SoundFixture;

class SoundManagerTest : public SoundFixture {};

TEST_F(SoundManagerTest, FirstRunSwitchesEverythingOnAndSavesIt) {
    // Zeroed so that the 1s expected below must be set during the start and cannot be left over
    // from before.
    SoundManager::soundOn = 0;
    SoundManager::musicOn = 0;
    Start();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(SoundManager::soundOn, 1);
    EXPECT_EQ(SoundManager::musicOn, 1);
    engine::MemorySettingsStore restarted = store.Restarted();
    // The default of -1 tells a key that was not saved apart from a saved 0.
    EXPECT_EQ(restarted.GetInt("SoundOn", -1), 1);
    EXPECT_EQ(restarted.GetInt("MusicOn", -1), 1);
    EXPECT_TRUE(AllMuted(false));
    // Exactly one call, with true: a repeated request would make the vectors differ.
    EXPECT_EQ(keepScreenOnCalls, std::vector<bool>{true});
    EXPECT_EQ(Manager()->GetObject()->GetScene(), engine->PersistentScene());
}

// One saved state and the switches expected after a start. An empty musicOn means the key is not
// stored, which reads as off. The apart flag decides how SoundOn 0 with MusicOn 1 is read: 0 and 1
// when it is set, 0 and 0 when it is not.
struct StoredCase {
    const char* name;
    int soundOn;
    std::optional<int> musicOn;
    bool apart; // saved since each switch has one meaning ("SoundSwitchesApart")
    int expectSoundOn;
    int expectMusicOn;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredCase; a failing case then prints its name instead of raw bytes.
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredSwitchesTest : public SoundFixture, public ::testing::WithParamInterface<StoredCase> {};

// Each switch governs its own cues after a restart: music off never silences the effects,
// effects off never silences the music, and the panel's marks say what is heard.
TEST_P(StoredSwitchesTest, StartLoadsEachSwitchForItsOwnCues) {
    const StoredCase& c = GetParam();
    store.SetInt("SoundOn", c.soundOn);
    if (c.musicOn) {
        store.SetInt("MusicOn", *c.musicOn);
    }
    if (c.apart) {
        store.SetInt("SoundSwitchesApart", 1);
    }
    Start("{\"name\": \"Panel\", \"components\": [{\"type\": \"SoundSettings\"}]}");
    EXPECT_EQ(SoundManager::soundOn, c.expectSoundOn);
    EXPECT_EQ(SoundManager::musicOn, c.expectMusicOn);
    // Loading only reads: even where the older meaning turns the music off, as in
    // EarlierSoundOffStaysSilent, the start saves nothing.
    EXPECT_EQ(store.SaveCount(), 0);
    // The mark is a sign for off, so it shows when its switch is not 1.
    EXPECT_EQ(MarkShown("SoundOnOff"), c.expectSoundOn != 1);
    EXPECT_EQ(MarkShown("MusicOnOff"), c.expectMusicOn != 1);

    for (const SoundManager::CueField& cue : SoundManager::CueFields()) {
        const bool music = testing::IsMusic(cue.name);
        const bool heard = music ? c.expectMusicOn == 1 : c.expectSoundOn == 1;
        EXPECT_EQ(Cue(cue.member)->mute, !heard) << cue.name;
    }
    Manager()->Play_Sound(Cue(&SoundManager::slap));
    // With effects off the play must not start at all; a muted play would still leave a trace
    // entry.
    EXPECT_EQ(Count("cue slap"), c.expectSoundOn == 1 ? 1 : 0);
    EXPECT_EQ(Cue(&SoundManager::slap)->EffectiveVolume() > 0, c.expectSoundOn == 1);
    Manager()->Play_MenuMusic();
    EXPECT_EQ(Cue(&SoundManager::menuMusic)->IsPlaying(), c.expectMusicOn == 1);
    EXPECT_EQ(Cue(&SoundManager::menuMusic)->EffectiveVolume() > 0, c.expectMusicOn == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSwitchesTest,
    ::testing::Values(StoredCase{"BothOn", 1, 1, true, 1, 1},
                      StoredCase{"MusicOffKeepsTheEffects", 1, 0, true, 1, 0},
                      StoredCase{"EffectsOffKeepsTheMusic", 0, 1, true, 0, 1},
                      StoredCase{"BothOff", 0, 0, true, 0, 0},
                      // An earlier version's save: its music-off is music off only...
                      StoredCase{"EarlierMusicOffKeepsTheEffects", 1, 0, false, 1, 0},
                      // ...but its "SoundOn" 0 was silence after a restart, and stays so.
                      StoredCase{"EarlierSoundOffStaysSilent", 0, 1, false, 0, 0},
                      StoredCase{"MissingMusicReadsAsOff", 1, std::nullopt, false, 1, 0}),
    [](const ::testing::TestParamInfo<StoredCase>& i) { return std::string(i.param.name); });

TEST_F(SoundManagerTest, OperationsAreReachableByNameAndMuteOnlyTheChildren) {
    Start();
    SoundManager* m = Manager();
    ASSERT_TRUE(m->Call("Play_GameplayMusic"));
    EXPECT_TRUE(Cue(&SoundManager::gameplayMusic)->IsPlaying());
    EXPECT_EQ(Count("cue gameplayMusic"), 1);
    ASSERT_TRUE(m->Call("MuteAllSounds"));
    EXPECT_TRUE(AllMuted(true));
    // A muted cue keeps playing; only the switches decide whether a play starts.
    EXPECT_TRUE(Cue(&SoundManager::gameplayMusic)->IsPlaying());
    ASSERT_TRUE(m->Call("Play_ButtonClick"));
    EXPECT_EQ(Count("cue buttonClick"), 1);
    ASSERT_TRUE(m->Call("UnmuteAllSounds"));
    EXPECT_TRUE(AllMuted(false));
    ASSERT_TRUE(m->Call("Play_MenuMusic"));
    ASSERT_TRUE(m->Call("Stop_MenuMusic"));
    EXPECT_FALSE(Cue(&SoundManager::menuMusic)->IsPlaying());
}

TEST_F(SoundManagerTest, MusicSwitchStopsAllMusicAndLeavesTheEffects) {
    Start("{\"name\": \"Panel\", \"components\": [{\"type\": \"SoundSettings\"}]}");
    SoundSettings* panel = Get<SoundSettings>("Panel");
    ASSERT_NE(panel, nullptr);
    engine::AudioSource* menu = Cue(&SoundManager::menuMusic);
    engine::AudioSource* match = Cue(&SoundManager::gameplayMusic);
    // Both pieces are started by hand, so that the one press below has two playing sources to
    // stop.
    Manager()->Play_MenuMusic();
    Manager()->Play_GameplayMusic();

    ASSERT_TRUE(panel->Call("MusicOnOff"));
    EXPECT_EQ(SoundManager::musicOn, 0);
    EXPECT_FALSE(menu->IsPlaying());
    EXPECT_FALSE(match->IsPlaying());
    EXPECT_TRUE(MarkShown("MusicOnOff"));
    EXPECT_FALSE(MarkShown("SoundOnOff"));
    EXPECT_FALSE(Cue(&SoundManager::slap)->mute);
    EXPECT_EQ(store.Restarted().GetInt("MusicOn", -1), 0);
    EXPECT_EQ(store.Restarted().GetInt("SoundOn", -1), 1);

    ASSERT_TRUE(panel->Call("MusicOnOff"));
    EXPECT_EQ(SoundManager::musicOn, 1);
    EXPECT_FALSE(MarkShown("MusicOnOff"));
    EXPECT_FALSE(menu->mute);
    EXPECT_EQ(store.Restarted().GetInt("MusicOn", -1), 1);
}

TEST_F(SoundManagerTest, SoundSwitchClicksOnlyWhenSwitchingOn) {
    Start("{\"name\": \"Panel\", \"components\": [{\"type\": \"SoundSettings\"}]}");
    SoundSettings* panel = Get<SoundSettings>("Panel");
    ASSERT_NE(panel, nullptr);

    ASSERT_TRUE(panel->Call("SoundOnOff"));
    EXPECT_EQ(SoundManager::soundOn, 0);
    EXPECT_EQ(Count("cue buttonClick"), 0);
    EXPECT_TRUE(MarkShown("SoundOnOff"));
    EXPECT_EQ(store.Restarted().GetInt("SoundOn", -1), 0);

    // The click is an effect itself, so soundOn has to be 1 again before it is played; the other
    // way round the switch would hold it back and the count would stay 0.
    ASSERT_TRUE(panel->Call("SoundOnOff"));
    EXPECT_EQ(SoundManager::soundOn, 1);
    EXPECT_EQ(Count("cue buttonClick"), 1);
    EXPECT_TRUE(Cue(&SoundManager::buttonClick)->IsPlaying());
    EXPECT_FALSE(MarkShown("SoundOnOff"));
    EXPECT_EQ(store.Restarted().GetInt("SoundOn", -1), 1);
    EXPECT_TRUE(AllMuted(false));
}

TEST_F(SoundManagerTest, StoppingMatchMusicWithMusicOffLeavesItPlaying) {
    Start();
    engine::AudioSource* match = Cue(&SoundManager::gameplayMusic);
    Manager()->Play_GameplayMusic();
    // Set directly and not through the panel, which would stop the music itself. With music off,
    // the stop call below must not begin a fade.
    SoundManager::musicOn = 0;
    Manager()->Stop_GameplayMusic();
    // A fade from volume 1 in steps of 0.005 would be over after 200 steps, so 300 frames would
    // show one that had started.
    Step(1.0f / 60.0f, 300);
    EXPECT_TRUE(match->IsPlaying());
    EXPECT_FLOAT_EQ(match->volume, 1.0f);
}

// A start volume and the number of 0.005 steps it takes to reach 0, rounded up: 0.02 takes 4,
// while 0.012 takes 3, passing 0.007 and 0.002.
struct FadeCase {
    const char* name;
    float volume;
    int steps; // volume steps down to 0; the first is taken by the stop call itself
};
void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name;
}

class FadeTest : public SoundFixture, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, MatchMusicFadesByAStepPerFrameThenStopsAtItsOldVolume) {
    const FadeCase& c = GetParam();
    Start();
    engine::AudioSource* match = Cue(&SoundManager::gameplayMusic);
    // Set before the music plays, because this is the volume the fade must put back at its end.
    match->SetVolume(c.volume);
    Manager()->Play_GameplayMusic();
    Manager()->Stop_GameplayMusic();
    for (int k = 0; k < c.steps; ++k) {
        // The stop call has already taken the step for k = 0, so frames run only from k = 1 on.
        // From 0.02 the volumes checked are 0.015, 0.01, 0.005 and 0.
        if (k > 0) {
            Step();
        }
        // The last step is cut off at 0: from 0.012 the third would otherwise give -0.003.
        const float expected = std::max(0.0f, c.volume - 0.005f * static_cast<float>(k + 1));
        EXPECT_TRUE(match->IsPlaying()) << k;
        EXPECT_NEAR(match->volume, expected, 1e-6f) << k;
    }
    // With 0 steps the loop above does not run and no frame passes, so the stop call alone must
    // have ended the music.
    if (c.steps > 0) {
        // Silent, and stopped on the step after.
        EXPECT_EQ(match->volume, 0.0f);
        Step();
    }
    EXPECT_FALSE(match->IsPlaying());
    // The old volume is back once the music has stopped; left at 0, the next play would be silent.
    EXPECT_FLOAT_EQ(match->volume, c.volume);
}

INSTANTIATE_TEST_SUITE_P(Cases, FadeTest,
                         ::testing::Values(FadeCase{"FromAQuietVolume", 0.02f, 4},
                                           FadeCase{"NotAWholeNumberOfSteps", 0.012f, 3},
                                           FadeCase{"FromSilenceStopsAtOnce", 0.0f, 0}),
                         [](const ::testing::TestParamInfo<FadeCase>& i) {
                             // The case name becomes part of the test name, so it must be unique
                             // in the suite and free of spaces and punctuation.
                             return std::string(i.param.name);
                         });

TEST_F(SoundManagerTest, InstanceFindsTheFirstManagerAndMovesOnWhenItIsGone) {
    // Adds a second manager beside the one called Sound, so that Instance has a choice to make.
    Start(testing::SoundManagerObject("Spare"));
    SoundManager* first = Manager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetObject()->Name(), "Sound");
    engine->Destroy(first->GetObject());
    // Gives the engine a frame to carry out the removal before Instance is asked again.
    Step();
    SoundManager* next = Manager();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetObject()->Name(), "Spare");
    engine->Destroy(next->GetObject());
    Step();
    // With no manager left the lookup gives null instead of a pointer to a destroyed one.
    EXPECT_EQ(Manager(), nullptr);
}

} // namespace
} // namespace game
