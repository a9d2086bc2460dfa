// The main menu scene as it ships: what it must hold, how it starts, and the play buttons.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/sound/sound_settings.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

// Checks the main menu scene against the paths and states the game relies on, then its state at
// the start and what its play buttons do. Each test steps from the opening scene to a started
// MainScene through OpenMainMenu and then reads objects, animators and the trace of cues. Values
// that steer the start, such as the stored switches or playLoadingDepart, have to be set before
// that call. Tests that act after the start take a TraceMark first, so that cues from the opening
// do not count.
bool HasParameter(const engine::Animator* a, const std::string& name) {
    const auto& names = a->Controller()->parameterNames;
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(MenuTest, MainSceneHoldsEveryObjectTheMenuLooksUp) {
    ASSERT_TRUE(OpenMainMenu());
    MenuManager* menus = Menus();
    ASSERT_NE(menus, nullptr);

    // Missing objects that later lines dereference are asserted, which ends the test with a
    // failure instead of a crash; the rest are only expected, so one run reports several gaps.
    ASSERT_NE(menus->RatePopUp(), nullptr);
    EXPECT_EQ(menus->RatePopUp()->Path(), "Canvas/PopUps/PopUpRate");
    ASSERT_NE(menus->soundButton, nullptr);
    EXPECT_NE(menus->soundButton->Find("SoundOffImage"), nullptr);

    auto* curtain = Get<engine::Animator>("LoadingHolder/AnimationHolder");
    ASSERT_NE(curtain, nullptr);
    EXPECT_TRUE(curtain->HasState("LoadingArrive"));
    EXPECT_TRUE(curtain->HasState("LoadingDepart"));

    EXPECT_NE(PanelAt("PopUps/PopUpMessage"), nullptr);
    for (const char* path :
         {"PopUps/PopUpMessage/AnimationHolder/Body/HeaderHolder/TextHeader",
          "PopUps/PopUpMessage/AnimationHolder/Body/ContentHolder/TextBG/TextMessage"}) {
        // The message operations write into these two texts. The null check comes first, so a
        // renamed object fails with its path.
        engine::Object* o = Below(path);
        EXPECT_TRUE(o && o->GetComponent<engine::Text>()) << path;
    }
    EXPECT_NE(Below("LoadingMenu"), nullptr);
    engine::Object* loading = Below("LoadingMenu/AnimationHolder");
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->GetComponent<engine::Animator>(), nullptr);
    EXPECT_TRUE(loading->GetComponent<engine::Animator>()->HasState("Arriving"));

    // Every panel animates through its own "IsOpen" flag.
    std::vector<Menu*> panels;
    engine->Find("Canvas")->GetComponentsInChildren(panels, true);
    // The floor keeps the loop below from passing on an empty list. The main menu and the message,
    // settings and rate pop-ups already make four, and the pop-ups are inactive here, so inactive
    // panels must be found too.
    EXPECT_GE(panels.size(), 4u);
    for (Menu* panel : panels) {
        auto* a = panel->GetObject()->GetComponent<engine::Animator>();
        // HasParameter dereferences the controller, so both null checks have to stand before it.
        EXPECT_TRUE(a && a->Controller() && HasParameter(a, "IsOpen"))
            << panel->GetObject()->Path();
    }

    // The settings panel carries the two switches with their off marks.
    engine::Object* settingsPanel = Below("PopUps/PopUpSettings");
    ASSERT_NE(settingsPanel, nullptr);
    EXPECT_NE(settingsPanel->GetComponent<SoundSettings>(), nullptr);
    for (const char* mark : {"AnimationHolder/Body/SoundSwitch/SoundOnOff",
                             "AnimationHolder/Body/MusicSwitch/MusicOnOff"}) {
        engine::Object* o = settingsPanel->Find(mark);
        EXPECT_TRUE(o && o->GetComponent<engine::Image>()) << mark;
    }
}

TEST_F(MenuTest, MainSceneStartsWithTheMenuOpenAndThePopUpsPutAway) {
    ASSERT_TRUE(OpenMainMenu());
    MenuManager* menus = Menus();
    ASSERT_NE(menus->currentMenu, nullptr);
    EXPECT_EQ(menus->currentMenu->GetObject()->Path(), "Canvas/MainMenu");
    EXPECT_TRUE(menus->currentMenu->IsOpen());
    for (const char* popUp : {"PopUps/PopUpMessage", "PopUps/PopUpSettings", "PopUps/PopUpRate"}) {
        EXPECT_FALSE(Below(popUp)->ActiveSelf()) << popUp;
    }
    EXPECT_FALSE(SoundOffImage()->ActiveSelf());
    EXPECT_FALSE(menus->popupOpened);
    // The menu's own animation runs to its idle loop.
    Step(90);
    EXPECT_TRUE(
        menus->currentMenu->GetObject()->GetComponent<engine::Animator>()->IsInState("Idle"));
}

struct MusicCase {
    const char* name;
    // When false, nothing is written and the case runs on the defaults of a fresh save.
    bool storedSoundOff;
    bool menuMusicStarts;
    bool offMarkShown;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const MusicCase& c, std::ostream* os) {
    *os << c.name;
}

class MainSceneMusic : public MenuTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(MainSceneMusic, FollowsTheSavedSoundSwitch) {
    const MusicCase& c = GetParam();
    if (c.storedSoundOff) {
        settings.SetInt("SoundOn", 0);
        // The music switch stays on, so only the sound switch can be what keeps the menu music
        // from starting.
        settings.SetInt("MusicOn", 1);
    }
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_EQ(TraceHas("cue menuMusic"), c.menuMusicStarts);
    EXPECT_EQ(SoundManager::Instance()->menuMusic->IsPlaying(), c.menuMusicStarts);
    EXPECT_FALSE(SoundManager::Instance()->gameplayMusic->IsPlaying());
    EXPECT_EQ(SoundOffImage()->ActiveSelf(), c.offMarkShown);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainSceneMusic,
                         ::testing::Values(MusicCase{"SoundOn", false, true, false},
                                           MusicCase{"SoundOff", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, CurtainLeavesOnceWhenArrivingBehindIt) {
    // Stands for a previous scene that left with the curtain closed. The start uses the flag up:
    // one departure, then false again.
    GlobalVariables::playLoadingDepart = true;
    ASSERT_TRUE(OpenMainMenu());
    auto* curtain = Get<engine::Animator>("LoadingHolder/AnimationHolder");
    EXPECT_EQ(PlayCount(curtain, "LoadingDepart"), 1);
    EXPECT_EQ(TraceCount("cue loadingDepart"), 1);
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);

    // A load at once afterwards does not touch the curtain.
    const size_t mark = TraceMark();
    Menus()->BackToMainMenu();
    Step();
    ASSERT_TRUE(StepUntilScene("MainScene"));
    // StepUntilScene would also accept the old menu, which has the same name and has started
    // already. The trace after the mark shows that a load really took place.
    EXPECT_TRUE(TraceHas("scene MainScene", mark));
    EXPECT_EQ(
        PlayCount(Get<engine::Animator>("LoadingHolder/AnimationHolder"), "LoadingDepart", mark),
        0);
    EXPECT_EQ(TraceCount("cue loadingDepart", mark), 0);
}

struct PlayCase {
    const char* name;
    const char* key;
    bool aiMatch;
    const char* panel;
};

void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayButtons : public MenuTest, public ::testing::WithParamInterface<PlayCase> {};

// The buttons set the match mode and open hand selection at once: no curtain.
TEST_P(PlayButtons, SetTheModeAndOpenHandSelectionOnThePanelOfThatMode) {
    const PlayCase& c = GetParam();
    ASSERT_TRUE(OpenMainMenu(7));
    // Starts from the opposite mode, so the check after the key press cannot pass by chance: the
    // one-player case begins with false and must end with true.
    GlobalVariables::aiMatch = !c.aiMatch;
    const size_t mark = TraceMark();
    PressKey(c.key);
    EXPECT_EQ(GlobalVariables::aiMatch, c.aiMatch);
    ASSERT_TRUE(StepUntilScene("HandSelectionScene"));
    // Menus() looks the manager up at each call, so from here on it gives the one of the new
    // scene.
    ASSERT_NE(Menus()->currentMenu, nullptr);
    EXPECT_EQ(Menus()->currentMenu->GetObject()->Name(), c.panel);
    EXPECT_TRUE(Menus()->currentMenu->GetObject()->ActiveInHierarchy());
    EXPECT_FALSE(TraceHas("cue loadingArrive", mark));
    // A flag left set would make the next main menu play a departure for a curtain that never
    // arrived.
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayButtons,
    ::testing::Values(PlayCase{"OnePlayer", "Digit1", true, "HandSelectionPanel1Player"},
                      PlayCase{"TwoPlayers", "Digit2", false, "HandSelectionPanel2Players"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace game::testing
