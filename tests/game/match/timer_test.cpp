// The attacker's timer bar: it drains over the attack time and, once empty, asks for the
// change of sides.
#include <gtest/gtest.h>

#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class TimerTest : public MatchTest {};

TEST_F(TimerTest, BarDrainsOverFiveSecondsAndThenAsksForAChangeOfSides) {
    ASSERT_TRUE(Begin());
    engine::Image* bar = p1->timerProgressBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetObject(), engine->Find("TimeAndChickenHolderPlayer1/TimeHolder/BarImage"));
    const float start = p1->timerStartTime;
    EXPECT_FLOAT_EQ(GameplayManager::attackTimer, 5);

    StepTo(start + 1.25f);
    EXPECT_NEAR(bar->FillAmount(), 0.75f, 0.005f);
    StepTo(start + 2.5f);
    EXPECT_NEAR(bar->FillAmount(), 0.5f, 0.005f);

    StepToFrameBefore(start + GameplayManager::attackTimer);
    EXPECT_GT(bar->FillAmount(), 0);
    EXPECT_EQ(ChangeSidesCalls(), 0);
    Step();
    EXPECT_FLOAT_EQ(bar->FillAmount(), 0);
    EXPECT_EQ(ChangeSidesCalls(), 1);
}

TEST_F(TimerTest, DefendersBarIsLeftAlone) {
    ASSERT_TRUE(Begin());
    engine::Image* bar = p2->timerProgressBar;
    ASSERT_NE(bar, nullptr);
    const float fill = bar->FillAmount();
    Step(120);
    EXPECT_FLOAT_EQ(bar->FillAmount(), fill);
}

TEST_F(TimerTest, ClockRunsOnWhileTheAttackerIsBlocked) {
    ASSERT_TRUE(Begin());
    engine::Image* bar = p1->timerProgressBar;
    const float start = p1->timerStartTime;
    // The defender flinches: from its look until its chicken the attacker may not move and
    // the bar is not redrawn, but the time still counts.
    const float flinch = TapPlayerAt(2, start + 1);
    StepTo(flinch + Decision);
    const float frozen = bar->FillAmount();
    StepToFrameBefore(flinch + ChickenGiven);
    EXPECT_FLOAT_EQ(bar->FillAmount(), frozen);
    Step();
    Step();
    EXPECT_NEAR(bar->FillAmount(), (start + 5 - Now()) / 5, 1e-4f);
    EXPECT_LT(bar->FillAmount(), frozen - 0.03f);
}

TEST_F(TimerTest, PausedTimerKeepsItsRemainingTime) {
    ASSERT_TRUE(Begin());
    const float start = p1->timerStartTime;
    StepTo(start + 2);
    const float pausedAt = Now();
    p1->SetTimerOnPaused();
    EXPECT_NEAR(p1->timerRemainigTime, 5 - (pausedAt - start), 1e-5f);
    const float remaining = p1->timerRemainigTime;
    p1->canAttackOrDefend = false;
    p2->canAttackOrDefend = false;
    Step(300);
    p1->SetTimerAfterPause();
    EXPECT_FLOAT_EQ(p1->timerStartTime, Now());
    EXPECT_FLOAT_EQ(p1->timerRemainigTime, remaining);
    p2->SetTimerOnPaused(); // the defender has no running timer
    EXPECT_FLOAT_EQ(p2->timerRemainigTime, 0);
}

} // namespace
} // namespace game::testing
