// Keys in the main menu follow the screen: with a pop-up up, only the pop-up's keys act, and
// Escape closes the top pop-up only.
#include <string>

#include "game/menus/daily_rewards.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

constexpr const char* Settings = "PopUps/PopUpSettings";
constexpr const char* RatePrompt = "PopUps/PopUpRate";
constexpr const char* Reward = "PopUps/DailyReward";

class TopLayerKeys : public MenuTest {
  protected:
    std::string now = "2026-03-10 09:30:00";
    void SetUp() override {
        MenuTest::SetUp();
        DailyRewards::ResetStatics();
        LocalClock::Source() = nullptr; // no calendar: no reward unless a test asks for one
    }
    void TearDown() override {
        MenuTest::TearDown();
        LocalClock::Source() = nullptr;
        DailyRewards::ResetStatics();
    }
    void RewardDue() {
        LocalClock::Source() = [this] { return now; };
    }
    bool Open(const char* path) const {
        Menu* m = PanelAt(path);
        return m && m->GetObject()->ActiveInHierarchy() && m->IsOpen();
    }
};

// The sixth start: the rate prompt is up. S, pressed under it, opens nothing; one Escape
// answers the prompt and closes nothing else.
TEST_F(TopLayerKeys, UnderTheRatePromptOnlyItsKeyAnswers) {
    settings.SetInt("appStartedNumber", 5);
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    ASSERT_TRUE(Open(RatePrompt));
    const size_t mark = TraceMark();
    PressKey("KeyS");
    Step(30);
    EXPECT_FALSE(Open(Settings));
    EXPECT_FALSE(TraceHas("anim Canvas/PopUps/PopUpSettings Open", mark));
    PressKey("Escape");
    EXPECT_FALSE(Open(RatePrompt));
    EXPECT_EQ(TraceCount("cue hidePopup", mark), 1);
}

TEST_F(TopLayerKeys, EscapeClosesOnlyTheTopPopUp) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    PressKey("KeyS");
    ASSERT_TRUE(Open(Settings));
    Menus()->ShowPopUpMessage("Note", "Over the settings");
    Step(30);
    const size_t mark = TraceMark();
    PressKey("Escape");
    EXPECT_FALSE(Open("PopUps/PopUpMessage"));
    EXPECT_TRUE(Open(Settings));
    EXPECT_EQ(TraceCount("cue hidePopup", mark), 1);
    Step(80);
    PressKey("Escape");
    EXPECT_FALSE(Open(Settings));
}

TEST_F(TopLayerKeys, ThePlayKeysWaitUntilTheDailyRewardHasGone) {
    RewardDue();
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    ASSERT_TRUE(Below(Reward)->ActiveInHierarchy());
    PressKey("Digit1");
    PressKey("Digit2");
    PressKey("KeyH");
    Step(30);
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    EXPECT_FALSE(Open("PopUps/PopUpHelp"));
}

TEST_F(TopLayerKeys, CollectWaitsWhileAPopUpCoversTheReward) {
    RewardDue();
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    ASSERT_TRUE(Below(Reward)->ActiveInHierarchy());
    Menus()->ShowPopUpMenu(Below(RatePrompt));
    Step(30);
    const size_t mark = TraceMark();
    PressKey("KeyC");
    Step(30);
    EXPECT_FALSE(TraceHas("click Canvas/PopUps/DailyReward", mark));
    EXPECT_EQ(settings.Restarted().GetString(DailyRewardSchedule::LastRewardDateKey), "");
}

} // namespace
} // namespace game::testing
