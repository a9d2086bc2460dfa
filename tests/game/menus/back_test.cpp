// The system's Back (a phone's back gesture, the browser's Back button) on the real scenes: on
// every screen it does what Escape does there (a match pauses, a pop-up closes, hand selection
// goes back to the main menu), and only the main menu with nothing open on it lets the player
// leave the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/input.hpp"
#include "game/game_entry.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

class BackTest : public MenuTest {
  protected:
    int leaves = 0;

    // The engine with the game's home screen and a host that counts the times it is left.
    void Prepare() {
        Make();
        engine->homeScene = game::Entry().homeScene;
        engine->leaveGame = [this] { ++leaves; };
    }
    void Back() {
        engine->QueueEvent(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Back));
        Step();
    }
    bool Open(const char* path) const {
        Menu* m = PanelAt(path);
        return m && m->GetObject()->ActiveInHierarchy() && m->IsOpen();
    }
};

TEST_F(BackTest, MidMatchBackPausesAndLeavesNothing) {
    Prepare();
    ASSERT_TRUE(StartMatch(0, 1, 2));
    for (int i = 0; i < 300 && !Manager()->canPause; ++i) {
        Step();
    }
    ASSERT_TRUE(Manager()->canPause);
    const size_t mark = TraceMark();
    Back();
    EXPECT_TRUE(Manager()->Paused());
    EXPECT_TRUE(Manager()->pausePopup2Players->ActiveSelf());
    EXPECT_TRUE(TraceHas("back Canvas/MatchMenu/PauseButton", mark));
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
    EXPECT_EQ(leaves, 0);
}

TEST_F(BackTest, BackFromHandSelectionGoesBackToTheMainMenu) {
    Prepare();
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    Tap(CentreOf("Canvas/MainMenu/AnimationHolder/TwoPlayersButton"));
    ASSERT_TRUE(StepUntilScene("HandSelectionScene"));
    Step(120); // the panel flies in; a finger reaches its back button once it is there
    const size_t mark = TraceMark();
    Back();
    EXPECT_TRUE(
        TraceHas("back Canvas/HandSelectionPanel2Players/AnimationHolder/BackButton", mark));
    EXPECT_TRUE(StepUntilScene("MainScene"));
    EXPECT_EQ(leaves, 0);
}

// On the main menu Back closes what is open first; with nothing open it leaves, once per Back.
TEST_F(BackTest, OnTheMainMenuBackClosesThePopUpFirstThenLeaves) {
    Prepare();
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    PressKey("KeyS");
    ASSERT_TRUE(Open("PopUps/PopUpSettings"));
    size_t mark = TraceMark();
    Back();
    EXPECT_FALSE(Open("PopUps/PopUpSettings"));
    EXPECT_TRUE(
        TraceHas("back Canvas/PopUps/PopUpSettings/AnimationHolder/Body/CloseButton", mark));
    EXPECT_EQ(leaves, 0);

    StepTo(Now() + PopUpHideWait + 0.1f);
    mark = TraceMark();
    Back();
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(TraceHas("back leaves the game", mark));
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    Back();
    EXPECT_EQ(leaves, 2);
}

// Before the main menu (the opening scenes) there is nothing to go back to and nothing to
// leave from; a host without a way to leave (unset) is not called.
TEST_F(BackTest, BackInTheOpeningScenesDoesNothing) {
    Prepare();
    ASSERT_TRUE(engine->LoadScene("Intro"));
    Step(5);
    const size_t mark = TraceMark();
    Back();
    EXPECT_TRUE(TraceHas("back finds nothing to close", mark));
    EXPECT_EQ(engine->ActiveSceneName(), "Intro");
    EXPECT_EQ(leaves, 0);

    engine->leaveGame = nullptr;
    ASSERT_TRUE(StepUntilScene("MainScene"));
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    Back(); // nobody to tell: nothing happens
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
}

} // namespace
} // namespace game::testing
