// The opening plays in full on the first start; from the second start a tap or a key goes
// straight on to the splash, and the dim area around a pop-up closes it like its close button.
#include <ostream>
#include <string>

#include "engine/core/input.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

struct SkipCase {
    const char* name;
    bool startedBefore;
    const char* key; // nullptr: a tap; "": nothing
    float atSplash;  // the latest time the splash may start
    float notBefore; // the earliest
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class OpeningSkip : public MenuTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(OpeningSkip, WaitsForTheFirstStartOnly) {
    const SkipCase& c = GetParam();
    if (c.startedBefore) {
        settings.SetInt("appStartedNumber", 2);
    }
    Make();
    ASSERT_TRUE(engine->LoadScene("Intro"));
    StepTo(0.5f);
    if (c.key == nullptr) {
        Tap({540, 960});
    } else if (*c.key != '\0') {
        using Type = engine::PlatformEvent::Type;
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyDown, c.key));
        Step();
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyUp, c.key));
    }
    float splash = -1;
    for (int i = 0; i < 400 && splash < 0; ++i) {
        Step();
        if (engine->ActiveSceneName() == "Splash") {
            splash = Now();
        }
    }
    ASSERT_GT(splash, 0) << "the splash never came";
    EXPECT_LE(splash, c.atSplash);
    EXPECT_GE(splash, c.notBefore);
    // The splash still counts the start and hands over to the menu.
    ASSERT_TRUE(StepUntilScene("MainScene"));
    EXPECT_EQ(settings.GetInt("appStartedNumber"), c.startedBefore ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningSkip,
    ::testing::Values(SkipCase{"FirstStartTapPlaysOn", false, nullptr, 2.9f, 2.7f},
                      SkipCase{"FirstStartKeyPlaysOn", false, "Space", 2.9f, 2.7f},
                      SkipCase{"LaterStartTapSkips", true, nullptr, 0.6f, 0.5f},
                      SkipCase{"LaterStartKeySkips", true, "Escape", 0.6f, 0.5f},
                      SkipCase{"LaterStartNothingPlaysOn", true, "", 2.9f, 2.7f}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutsideCase {
    const char* name;
    const char* popUp;
    const char* openKey;
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

class TapOutside : public MenuTest, public ::testing::WithParamInterface<OutsideCase> {};

// A tap on the dim area closes the pop-up; a tap on the pop-up's own body does not.
TEST_P(TapOutside, ClosesAPopUpThatHasACloseButton) {
    const OutsideCase& c = GetParam();
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    if (c.openKey) {
        PressKey(c.openKey);
    } else {
        Menus()->ShowPopUpMessage("Note", "Tap outside");
    }
    Step(60);
    ASSERT_TRUE(PanelAt(c.popUp)->IsOpen());
    Tap(CentreOf(std::string("Canvas/") + c.popUp + "/AnimationHolder/Body"));
    Step();
    EXPECT_TRUE(PanelAt(c.popUp)->IsOpen()) << "a tap on the body keeps it";
    const size_t mark = TraceMark();
    Tap({540, 40}); // the dim strip above every pop-up's body
    Step();
    EXPECT_FALSE(PanelAt(c.popUp)->IsOpen());
    EXPECT_EQ(TraceCount("cue hidePopup", mark), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TapOutside,
                         ::testing::Values(OutsideCase{"Settings", "PopUps/PopUpSettings", "KeyS"},
                                           OutsideCase{"Help", "PopUps/PopUpHelp", "KeyH"},
                                           OutsideCase{"Message", "PopUps/PopUpMessage", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rate prompt's only way out is an answer: a tap beside it answers nothing.
TEST_F(MenuTest, ATapBesideTheRatePromptAnswersNothing) {
    settings.SetInt("appStartedNumber", 5);
    ASSERT_TRUE(OpenMainMenu());
    Step(60);
    ASSERT_TRUE(PanelAt("PopUps/PopUpRate")->IsOpen());
    Tap({540, 40});
    Step();
    EXPECT_TRUE(PanelAt("PopUps/PopUpRate")->IsOpen());
    EXPECT_EQ(SavedInt("alreadyRated", 0), 0);
}

} // namespace
} // namespace game::testing
