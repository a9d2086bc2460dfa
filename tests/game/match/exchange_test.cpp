// One exchange of the match in the real scene: when a slap lands or misses, depending on when
// the defender pulled away, and the frame-exact order of the routines that settle it.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Plays single exchanges tap by tap and checks the state on both sides of the frame where it
// should change. A slap is decided 0.2 s after its press and its end check comes 0.95 s after it.
// A defender that pulled away before the decision makes it miss, and the end check then asks for
// the change of sides. Waits are measured from the times the tap helpers return, so each player's
// clock is followed separately even when the two overlap.
class ExchangeTest : public MatchTest {};

TEST_F(ExchangeTest, LandedSlapSettlesInTheFrameOfTheEndCheckWithoutChangingSides) {
    ASSERT_TRUE(Begin());
    size_t mark = TraceMark();
    const float t0 = TapPlayer(1);

    EXPECT_TRUE(p1->madeMove);
    EXPECT_FALSE(p1->canAttackOrDefend);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 1);

    StepToFrameBefore(t0 + Decision);
    // The defender may still escape in the last frame before the decision; the decision itself
    // takes its move away.
    EXPECT_TRUE(p2->canAttackOrDefend);
    EXPECT_FALSE(p1->wasHit);
    Step();
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_TRUE(p1->wasHit);
    EXPECT_EQ(p1->playerScore, 1);
    EXPECT_EQ(p1->playerScoreText->GetText(), "1");

    StepToFrameBefore(t0 + 2 * Decision);
    // The hit animation comes one more Decision after the score, 0.4 s after the press.
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerHit", mark), 0);
    Step();
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerHit", mark), 1);

    // The attack's end check and the hit's last step fall due in the same frame; the check
    // runs first and still sees the slap as landed.
    StepToFrameBefore(t0 + ExchangeEnd);
    EXPECT_TRUE(p1->wasHit);
    EXPECT_TRUE(p1->madeMove);
    // Counted with both routines still waiting. The difference of exactly two also means that no
    // new routine starts in that frame.
    const size_t routinesBefore = engine->RoutineCount();
    Step();
    EXPECT_EQ(engine->RoutineCount(), routinesBefore - 2) << "both routines end in this frame";
    // Were wasHit cleared before the end check read it, the slap would pass for a miss and this
    // count would be 1.
    EXPECT_EQ(ChangeSidesCalls(), 0);
    EXPECT_FALSE(p1->wasHit);
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_FLOAT_EQ(p1->timerStartTime, Now());
    EXPECT_FLOAT_EQ(p1->timerRemainigTime, GameplayManager::attackTimer);

    // Gives a change of sides asked for late the time to show up.
    Step(120);
    EXPECT_EQ(ChangeSidesCalls(), 0);
}

TEST_F(ExchangeTest, SecondTapOfTheAttackerDuringItsSlapDoesNothing) {
    ASSERT_TRUE(Begin());
    size_t mark = TraceMark();
    const float t0 = TapPlayer(1);
    // Falls before the decision at 0.2 s; a tap that got through would show as a second attack
    // animation.
    TapPlayerAt(1, t0 + 0.1f);
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 1);
    EXPECT_EQ(p1->playerScore, 1);
    EXPECT_TRUE(BothFree(p1, p2));
}

// When the defender presses, relative to the attacker's press.
struct DefenderTiming {
    const char* name;
    float offset;   // seconds after the attacker's press (negative: before it)
    bool sameFrame; // both presses handled in one frame
    bool lands;
};

class DefenderTimingTest : public ExchangeTest,
                           public ::testing::WithParamInterface<DefenderTiming> {};

TEST_P(DefenderTimingTest, DecidesTheSlap) {
    const DefenderTiming& c = GetParam();
    ASSERT_TRUE(Begin());
    size_t mark = TraceMark();
    const float base = Now() + 0.5f;
    float attack = 0;
    if (c.sameFrame) {
        // Both taps are queued before a single step, the attacker's first, and the defender still
        // gets away: the order within the frame does not decide the slap.
        StepToFrameBefore(base);
        QueueTap(HalfOf(1));
        QueueTap(HalfOf(2));
        Step();
        attack = Now();
    } else if (c.offset < 0) {
        const float defend = TapPlayerAt(2, base);
        // The offset is negative here, so subtracting it puts the attack later: -0.1 gives a press
        // 0.1 s after the defender's.
        attack = TapPlayerAt(1, defend - c.offset);
    } else {
        attack = TapPlayerAt(1, base);
        TapPlayerAt(2, attack + c.offset);
    }
    ASSERT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 1);

    StepToFrameBefore(attack + ExchangeEnd);
    EXPECT_EQ(ChangeSidesCalls(), 0);
    Step();
    // With the decision at 0.2 s, a defender one frame earlier, at about 0.183 s, still escapes,
    // while one at 0.3 s finds its move already taken.
    if (c.lands) {
        EXPECT_EQ(p1->playerScore, 1);
        EXPECT_EQ(ChangeSidesCalls(), 0);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0)
            << "the decision took the defender's move";
        EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"slap"});
        EXPECT_TRUE(BothFree(p1, p2));
    } else {
        EXPECT_EQ(p1->playerScore, 0);
        EXPECT_FALSE(p1->wasHit);
        EXPECT_EQ(ChangeSidesCalls(), 1)
            << "the change of sides is asked for 0.95 s after the slap";
        EXPECT_EQ(CuesSince(mark), (std::vector<std::string>{"dodge", "changeSides"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timings, DefenderTimingTest,
    ::testing::Values(DefenderTiming{"TenthBeforeTheSlap", -0.1f, false, false},
                      DefenderTiming{"TenthAfterTheSlap", 0.1f, false, false},
                      DefenderTiming{"FrameBeforeTheDecision", Decision - 1.0f / 60, false, false},
                      DefenderTiming{"SameFrame", 0, true, false},
                      DefenderTiming{"AfterTheDecision", 0.3f, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, DefenderThatDodgedEarlyIsFreeAgainBeforeTheSidesChange) {
    ASSERT_TRUE(Begin());
    const float defend = TapPlayerAt(2, Now() + 0.5f);
    // Counted from the defender's press, its dodge ends at 0.95 s and the attack's end check comes
    // at 1.05 s. In the 0.1 s between them both hands are free and the sides have not changed yet.
    const float attack = TapPlayerAt(1, defend + 0.1f);

    // The dodge ends 0.75 s after the defender's look at the slap, 0.95 s after its press.
    StepToFrameBefore(defend + ExchangeEnd);
    EXPECT_TRUE(p2->madeMove);
    EXPECT_FALSE(p1->canAttackOrDefend);
    Step();
    EXPECT_FALSE(p2->madeMove);
    EXPECT_TRUE(p2->canAttackOrDefend);
    EXPECT_TRUE(p1->canAttackOrDefend);
    EXPECT_EQ(ChangeSidesCalls(), 0);

    StepTo(attack + ExchangeEnd);
    EXPECT_EQ(ChangeSidesCalls(), 1);
}

TEST_F(ExchangeTest, MissLosesAnArmedDoubleSlap) {
    ASSERT_TRUE(Begin());
    engine::ParticleSystem* effect = DoublePointsOf(p1);
    ASSERT_NE(effect, nullptr);
    // The double slap is armed by hand, so its effect has to be started as well, or the last check
    // would pass on an effect that never played.
    effect->GetObject()->SetActive(true);
    effect->Play(true);
    p1->nextHitDoubleSlap = true;

    const float defend = TapPlayerAt(2, Now() + 0.5f);
    const float attack = TapPlayerAt(1, defend + 0.05f);
    // The loss belongs to the decision, not to the press or the end check, hence the checks one
    // frame apart.
    StepToFrameBefore(attack + Decision);
    EXPECT_TRUE(p1->nextHitDoubleSlap);
    Step();
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(effect->IsPlaying());
}

TEST_F(ExchangeTest, AttackerCannotSlapBetweenTheDefendersLookAndItsChicken) {
    ASSERT_TRUE(Begin());
    size_t mark = TraceMark();
    const float defend = TapPlayerAt(2, Now() + 0.5f);

    // The defender's look finds no slap and locks the attacker until the chicken is given; the tap
    // at 0.3 s falls inside that lock.
    StepTo(defend + Decision);
    EXPECT_FALSE(p1->canAttackOrDefend);
    TapPlayerAt(1, defend + 0.3f);
    EXPECT_FALSE(p1->madeMove);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 0);

    StepTo(defend + ChickenGiven);
    EXPECT_TRUE(BothFree(p1, p2));
    // The same tap works once the chicken is given. The mark dates from before the flinch, so a
    // count of one also rules out a delayed slap from the earlier tap.
    TapPlayer(1);
    EXPECT_TRUE(p1->madeMove);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 1);
}

TEST_F(ExchangeTest, SinglePlayerMatchIgnoresTapsOnPlayerTwosHalf) {
    ASSERT_TRUE(Begin(0, 1, 1));
    size_t mark = TraceMark();
    TapPlayer(2);
    // Leaves time for a delayed reaction; the empty cue list also catches a dodge at the tap
    // itself.
    Step(30);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{});
    EXPECT_EQ(p2->chickenCounter, 0);
}

} // namespace
} // namespace game::testing
