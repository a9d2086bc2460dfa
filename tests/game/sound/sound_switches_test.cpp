// The effects switch, the music switch and the menu's sound button on the real main menu,
// pressed the way a player presses them, with restarts in between: after every step each cue
// is heard exactly when its switch allows it, and every mark on screen says so.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/audio/audio_source.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/sound/sound_manager.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

constexpr const char* SettingsBody = "Canvas/PopUps/PopUpSettings/AnimationHolder/Body";
constexpr const char* MenuSoundButton = "Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton";

class SoundSwitchesTest : public MenuTest {
  protected:
    // What a player does: E the effects switch, M the music switch (both in the settings
    // panel), B the menu's sound button, R a restart of the game.
    void Do(char step) {
        switch (step) {
        case 'E':
        case 'M': {
            OpenSettings();
            Tap(CentreOf(std::string(SettingsBody) +
                         (step == 'E' ? "/SoundSwitch" : "/MusicSwitch")));
            Step(10);
            break;
        }
        case 'B':
            CloseSettings();
            Tap(CentreOf(MenuSoundButton));
            Step(10);
            break;
        case 'R':
            Restart();
            break;
        default:
            ADD_FAILURE() << "no step '" << step << "'";
        }
    }

    void OpenSettings() {
        engine::Object* popUp = Below("PopUps/PopUpSettings");
        if (popUp && popUp->ActiveSelf()) {
            return;
        }
        Tap(CentreOf("Canvas/MainMenu/AnimationHolder/BottomBar/SettingsButton"));
        Step(60); // the pop-up's opening animation
    }
    void CloseSettings() {
        engine::Object* popUp = Below("PopUps/PopUpSettings");
        if (!popUp || !popUp->ActiveSelf()) {
            return;
        }
        Tap(CentreOf(std::string(SettingsBody) + "/CloseButton"));
        Step(90); // until it has been put away
    }
    void Restart() {
        ASSERT_TRUE(RestartToMainMenu());
        Step(90); // the menu's arrival, as a player waits for it
    }

    bool MarkShown(const char* switchName, const char* mark) const {
        engine::Object* o = Below(std::string("PopUps/PopUpSettings/AnimationHolder/Body/") +
                                  switchName + "/" + mark);
        auto* image = o ? o->GetComponent<engine::Image>() : nullptr;
        return image && image->Enabled();
    }

    // Everything a player can hear and see agrees with (effects, music).
    void ExpectTruth(bool effects, bool music, const std::string& when) {
        SCOPED_TRACE(when);
        SoundManager* sound = SoundManager::Instance();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(SoundManager::EffectsOn(), effects);
        EXPECT_EQ(SoundManager::MusicOn(), music);
        // Heard: an effect plays at a volume above 0 only with effects on.
        const size_t mark = TraceMark();
        sound->Play_Sound(sound->slap);
        EXPECT_EQ(TraceHas("cue slap", mark), effects);
        EXPECT_EQ(sound->slap->EffectiveVolume() > 0, effects);
        EXPECT_EQ(sound->handSelected->EffectiveVolume() > 0, effects);
        // The menu plays its music exactly while music is on, and it is not silenced.
        EXPECT_EQ(sound->menuMusic->IsPlaying() && sound->menuMusic->EffectiveVolume() > 0, music);
        // Seen: the menu button's mark, and the panel's two marks once it is opened to look.
        EXPECT_EQ(SoundOffImage()->ActiveSelf(), !effects && !music);
        OpenSettings();
        EXPECT_EQ(MarkShown("SoundSwitch", "SoundOnOff"), !effects);
        EXPECT_EQ(MarkShown("MusicSwitch", "MusicOnOff"), !music);
        EXPECT_EQ(SoundOffImage()->ActiveSelf(), !effects && !music);
        EXPECT_EQ(SoundManager::EffectsOn(), effects) << "looking changed nothing";
    }
};

struct SwitchCase {
    const char* name;
    const char* steps;
    // (effects, music) after each step, as "10" for effects on and music off.
    const char* after;
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchSequences : public SoundSwitchesTest,
                        public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchSequences, EveryCueAndEveryMarkFollowsItsOwnSwitch) {
    const SwitchCase& c = GetParam();
    ASSERT_TRUE(OpenMainMenu());
    Step(90);
    ExpectTruth(true, true, "first start");
    const std::string steps = c.steps;
    const std::string after = c.after;
    ASSERT_EQ(after.size(), steps.size() * 2);
    for (size_t i = 0; i < steps.size(); ++i) {
        Do(steps[i]);
        ExpectTruth(after[2 * i] == '1', after[2 * i + 1] == '1',
                    "after " + steps.substr(0, i + 1));
    }
    // Whatever happened, the keys are the ones the game has always used.
    EXPECT_EQ(SavedInt("SoundOn"), SoundManager::soundOn);
    EXPECT_EQ(SavedInt("MusicOn"), SoundManager::musicOn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchSequences,
    ::testing::Values(SwitchCase{"MusicOffThenRestartKeepsTheEffects", "MR", "1010"},
                      SwitchCase{"EffectsOffKeepsTheMusicAcrossARestart", "ER", "0101"},
                      SwitchCase{"MenuButtonSilencesBothAndSaysSoAfterARestart", "BR", "0000"},
                      SwitchCase{"EffectsSwitchAfterTheMenuButtonBringsOnlyEffects", "BE", "0010"},
                      SwitchCase{"MenuButtonBringsBackWhatWasOnBeforeIt", "MBRB", "10000010"},
                      SwitchCase{"MenuButtonWithBothOffSwitchesBothOn", "EMB", "010011"},
                      SwitchCase{"MusicBackOnInTheMenuPlaysTheMenuMusic", "MRM", "101011"}),
    [](const auto& info) { return std::string(info.param.name); });

// The three volumes in the settings panel, stepped the way a player taps them: heard at once
// on the cues that are playing, shown as a bar and a percentage, kept across a restart.
TEST_F(SoundSwitchesTest, VolumeStepsAreHeardAtOnceAndKept) {
    ASSERT_TRUE(OpenMainMenu());
    Step(90);
    SoundManager* sound = SoundManager::Instance();
    ASSERT_TRUE(sound->menuMusic->IsPlaying());
    const float slapLevel = sound->slap->volume; // the scene's own level
    const float musicLevel = sound->menuMusic->volume;
    OpenSettings();
    auto tap = [&](const char* row, const char* button, int times) {
        for (int i = 0; i < times; ++i) {
            Tap(CentreOf(std::string(SettingsBody) + "/" + row + "/" + button));
            Step(8);
        }
    };
    auto shown = [&](const char* row) {
        return Below(std::string("PopUps/PopUpSettings/AnimationHolder/Body/") + row + "/Value")
            ->GetComponent<engine::Text>()
            ->GetText();
    };
    auto filled = [&](const char* row) {
        return Below(std::string("PopUps/PopUpSettings/AnimationHolder/Body/") + row + "/Bar/Fill")
            ->GetComponent<engine::Image>()
            ->FillAmount();
    };
    EXPECT_EQ(shown("MasterVolume"), "100%");

    tap("EffectsVolume", "Down", 3);
    EXPECT_EQ(SoundManager::effectsVolume, 70);
    EXPECT_NEAR(sound->slap->EffectiveVolume(), slapLevel * 0.7f, 1e-5f);
    EXPECT_NEAR(sound->menuMusic->EffectiveVolume(), musicLevel, 1e-5f) << "music untouched";
    EXPECT_EQ(shown("EffectsVolume"), "70%");
    EXPECT_NEAR(filled("EffectsVolume"), 0.7f, 1e-5f);

    tap("MasterVolume", "Down", 5);
    tap("MusicVolume", "Up", 2); // already full: stays full
    EXPECT_EQ(SoundManager::masterVolume, 50);
    EXPECT_EQ(SoundManager::musicVolume, 100);
    EXPECT_NEAR(sound->slap->EffectiveVolume(), slapLevel * 0.5f * 0.7f, 1e-5f);
    EXPECT_NEAR(sound->menuMusic->EffectiveVolume(), musicLevel * 0.5f, 1e-5f)
        << "the playing music follows at once";
    tap("MusicVolume", "Down", 12); // past the bottom: stays at 0
    EXPECT_EQ(SoundManager::musicVolume, 0);
    EXPECT_EQ(sound->menuMusic->EffectiveVolume(), 0.0f);
    EXPECT_EQ(shown("MusicVolume"), "0%");

    ASSERT_TRUE(RestartToMainMenu());
    Step(90);
    EXPECT_EQ(SoundManager::masterVolume, 50);
    EXPECT_EQ(SoundManager::musicVolume, 0);
    EXPECT_EQ(SoundManager::effectsVolume, 70);
    EXPECT_NEAR(SoundManager::Instance()->slap->EffectiveVolume(), slapLevel * 0.35f, 1e-5f);
    OpenSettings();
    EXPECT_EQ(shown("MasterVolume"), "50%");
    EXPECT_EQ(shown("EffectsVolume"), "70%");
}

// The pause pop-up has the menu's sound button too: it silences everything in the match and
// brings the match music back, and its mark follows.
TEST_F(SoundSwitchesTest, ThePausePopUpSwitchesAllSoundInTheMatch) {
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        if (engine) {
            CloseGame();
            ResetStatics();
            settings = settings.Restarted();
        }
        ASSERT_TRUE(StartMatch(0, 1, players));
        Step(120);
        SoundManager* sound = SoundManager::Instance();
        ASSERT_TRUE(sound->gameplayMusic->IsPlaying());
        Tap(CentreOf("PauseButton"));
        Step(60);
        const std::string popUp = players == 1 ? "Popups/PausePopup" : "Popups/PausePopup2Players";
        const std::string button = popUp + "/AnimationHolder/SoundButton";
        engine::Object* mark = engine->Find(button)->Find("SoundOffImage");
        EXPECT_FALSE(mark->ActiveSelf());

        Tap(CentreOf(button));
        Step(2);
        EXPECT_TRUE(SoundManager::AllOff());
        EXPECT_FALSE(sound->gameplayMusic->IsPlaying());
        EXPECT_EQ(sound->slap->EffectiveVolume(), 0.0f);
        EXPECT_TRUE(mark->ActiveSelf());
        EXPECT_EQ(SavedInt("SoundOn"), 0);
        EXPECT_EQ(SavedInt("MusicOn"), 0);

        const size_t since = TraceMark();
        Tap(CentreOf(button));
        Step(2);
        EXPECT_FALSE(SoundManager::AllOff());
        EXPECT_TRUE(sound->gameplayMusic->IsPlaying());
        EXPECT_FALSE(sound->menuMusic->IsPlaying());
        EXPECT_FALSE(mark->ActiveSelf());
        EXPECT_EQ(CuesSince(since), (std::vector<std::string>{"gameplayMusic", "buttonClick"}));
    }
}

// A browser starts sound only after the first gesture: until then the menu says so.
TEST_F(SoundSwitchesTest, TheMenuSaysTapForSoundUntilTheDeviceStartsIt) {
    bool waiting = true;
    Make();
    engine->audioWaitsForGesture = [&waiting] { return waiting; };
    ASSERT_TRUE(OpenMainMenu());
    Step(30);
    engine::Object* hint = engine->Find("SoundStart")->Find("Hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->ActiveSelf());
    EXPECT_EQ(hint->Find("Text")->GetComponent<engine::Text>()->GetText(), "tap for sound");

    // With all sound switched off there is nothing to wait for.
    Tap(CentreOf(MenuSoundButton));
    Step(2);
    EXPECT_FALSE(hint->ActiveSelf());
    Tap(CentreOf(MenuSoundButton));
    Step(2);
    EXPECT_TRUE(hint->ActiveSelf());

    waiting = false; // the page's audio context started on that tap
    Step();
    EXPECT_FALSE(hint->ActiveSelf());
}

TEST_F(SoundSwitchesTest, StoredVolumesOutsideTheRangeAreClampedAndSaidSo) {
    settings.SetInt("SoundOn", 1);
    settings.SetInt("MusicOn", 1);
    settings.SetInt("MasterVolume", 250);
    settings.SetInt("EffectsVolume", -3);
    settings.SetString("MusicVolume", "loud");
    engine::LogCapture log;
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_EQ(SoundManager::masterVolume, 100);
    EXPECT_EQ(SoundManager::effectsVolume, 0);
    EXPECT_EQ(SoundManager::musicVolume, 100);
    EXPECT_TRUE(log.Contains("\"MasterVolume\" is 250"));
    EXPECT_TRUE(log.Contains("\"EffectsVolume\" is -3"));
    EXPECT_TRUE(log.Contains("\"MusicVolume\" is text"));
}

} // namespace
} // namespace game::testing
