// Keys in the match follow the screen: while a pop-up is up, the match underneath answers
// no key, as it answers no tap.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/input.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class KeysUnderPopUps : public MatchTest, public ::testing::WithParamInterface<const char*> {};

// Every key of both halves: the slaps and pull-aways, and the power-ups of either role.
TEST_P(KeysUnderPopUps, ReachNothingOfTheMatchWhilePaused) {
    ASSERT_TRUE(Begin());
    StepTo(1.8f);
    PressKey("KeyP");
    ASSERT_TRUE(Manager()->Paused());
    StepTo(2.4f);
    const size_t mark = TraceMark();
    PressKey(GetParam());
    Step(60);
    EXPECT_FALSE(TraceHas("press Canvas/", mark)) << GetParam();
    EXPECT_FALSE(TraceHas("PlayerTrapped", mark));
    EXPECT_FALSE(p1->madeMove || p2->madeMove);
    EXPECT_TRUE(CuesSince(mark).empty());
    EXPECT_TRUE(Manager()->Paused());

    // The pop-up's own keys still answer.
    PressKey("KeyP");
    EXPECT_FALSE(Manager()->Paused());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysUnderPopUps,
                         ::testing::Values("Enter", "Numpad0", "Space", "KeyS", "KeyQ", "KeyW",
                                           "KeyE", "KeyR", "KeyU", "KeyI", "KeyO", "KeyL",
                                           "Pad1South", "Pad1West", "Pad1North", "Pad1East",
                                           "Pad1R1", "Pad2South", "Pad2West", "Pad2North",
                                           "Pad2East", "Pad2R1"));

// Leaving the match for the menu by key and pressing that key once more, as a player does who
// wants to be sure: the key means nothing in the main menu, so the sound stays as it was.
TEST_F(KeysUnderPopUps, TheMenuKeyTwiceOnGameOverLeavesTheSoundAlone) {
    ASSERT_TRUE(Begin());
    Manager()->GameFinished("Player1");
    Step(90);
    PressKey("KeyB");
    for (int i = 0; i < 600 && engine->ActiveSceneName() != "MainScene"; ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "MainScene");
    Step(90); // the menu's buttons are on the screen
    const size_t mark = TraceMark();
    PressKey("KeyB");
    Step(30);
    EXPECT_EQ(SoundManager::soundOn, 1);
    EXPECT_EQ(settings.GetInt("SoundOn", -1), 1);
    EXPECT_FALSE(TraceHas("click Canvas/", mark));
}

} // namespace
} // namespace game::testing
