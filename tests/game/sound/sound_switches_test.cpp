// The effects switch, the music switch and the menu's sound button on the real main menu,
// pressed the way a player presses them, with restarts in between: after every step each cue
// is heard exactly when its switch allows it, and every mark on screen says so.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/audio/audio_source.hpp"
#include "engine/ui/image.hpp"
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
            Tap(CentreOf(std::string(SettingsBody) + (step == 'E' ? "/SoundSwitch" : "/MusicSwitch")));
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
    ::testing::Values(
        SwitchCase{"MusicOffThenRestartKeepsTheEffects", "MR", "1010"},
        SwitchCase{"EffectsOffKeepsTheMusicAcrossARestart", "ER", "0101"},
        SwitchCase{"MenuButtonSilencesBothAndSaysSoAfterARestart", "BR", "0000"},
        SwitchCase{"EffectsSwitchAfterTheMenuButtonBringsOnlyEffects", "BE", "0010"},
        SwitchCase{"MenuButtonBringsBackWhatWasOnBeforeIt", "MBRB", "10000010"},
        SwitchCase{"MenuButtonWithBothOffSwitchesBothOn", "EMB", "010011"},
        SwitchCase{"MusicBackOnInTheMenuPlaysTheMenuMusic", "MRM", "101011"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace game::testing
