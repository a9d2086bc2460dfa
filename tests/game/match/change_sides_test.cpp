// The change of sides in the real scene: its three steps over 1.1 s, what it clears, and
// which cool-downs run afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Drives the match into a change of sides and checks what each step alters and what it leaves
// alone. The tests get there by a dodged slap, an attack timer that runs out, a direct ChangeSides
// call or the fixture's own helper, then step to offsets from the moment the change began. A trace
// mark taken just before the stretch under test keeps earlier animations and cues out of the
// counts. The power-up test goes there and back, so that counters are seen both freezing and
// resuming.
class ChangeSidesTest : public MatchTest {
  protected:
    engine::Animator* AnimatorAt(const std::string& path) const {
        return Get<engine::Animator>(path);
    }
    // Three flinches with no slap coming chain the defender (player 2).
    void ChainPlayerTwo() {
        // The wait lets each flinch end with its chicken, so the next tap finds the hand free
        // again.
        for (int i = 0; i < 3; ++i) {
            const float t = TapPlayer(2);
            StepTo(t + ChickenGiven);
        }
        // A fatal assertion in a helper leaves only the helper; the calling test records the
        // failure but runs on.
        ASSERT_TRUE(p2->trapped);
        ASSERT_EQ(p2->chickenCounter, 3);
    }
};

TEST_F(ChangeSidesTest, ThreeStepsSwapTheRolesInOnePointOneSeconds) {
    ASSERT_TRUE(Begin());
    engine::Object* hands = engine->Find("HandsHolder");
    ASSERT_NE(hands, nullptr);
    const float defend = TapPlayer(2);
    // The defender is 0.05 s ahead, so it has already pulled away when the slap is decided. The
    // slap misses, and the attack's end check starts the change of sides.
    const float attack = TapPlayerAt(1, defend + 0.05f);
    // Stops one frame short, so that the mark and `start` enclose exactly the frame in which the
    // change begins.
    StepToFrameBefore(attack + ExchangeEnd);
    size_t mark = TraceMark();
    Step();
    const float start = Now();

    // Step 1, inside the call of the attack's end check.
    EXPECT_EQ(ChangeSidesCalls(), 1);
    EXPECT_FALSE(Manager()->canPause);
    EXPECT_FALSE(p1->canAttackOrDefend);
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"changeSides"});
    EXPECT_EQ(PlayCount(AnimatorAt("PowerUpsPlayer1Holder"), "AttackToDefence", mark), 1);
    EXPECT_EQ(PlayCount(AnimatorAt("PowerUpsPlayer2Holder"), "DefenceToAttack", mark), 1);
    EXPECT_EQ(PlayCount(AnimatorAt("TimeAndChickenHolderPlayer1"), "AttackToDefence", mark), 1);
    EXPECT_EQ(PlayCount(AnimatorAt("TimeAndChickenHolderPlayer2"), "DefenceToAttack", mark), 1);
    EXPECT_EQ(PlayCount(AnimatorAt("RoleHolder"), "Player2Attack", mark), 1);
    EXPECT_EQ(PlayCount(Chains(), "Player1Unchained", mark) +
                  PlayCount(Chains(), "Player2Unchained", mark),
              0)
        << "nobody was chained";
    // A new mark, so that only what these two taps cause is counted. Later waits are measured from
    // `start`, so frames used up by the taps do not shift the checks of steps 2 and 3.
    mark = TraceMark();
    TapPlayer(1);
    TapPlayer(2);
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark) +
                  PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark),
              0)
        << "neither hand may move meanwhile";

    // Step 2.
    StepToFrameBefore(start + SidesStepTwo);
    // The bar must still be partly empty here, or the full bar one frame later would prove nothing
    // about step 2.
    EXPECT_LT(p1->timerProgressBar->FillAmount(), 1);
    Step();
    EXPECT_FLOAT_EQ(p1->timerProgressBar->FillAmount(), 1) << "the outgoing attacker's bar";
    EXPECT_FALSE(p1->shieldGameObject->ActiveSelf());
    EXPECT_FALSE(p2->shieldGameObject->ActiveSelf());

    // Step 3.
    StepToFrameBefore(start + SidesChanged);
    // The old role holds until the very last frame; whatever asks who attacks during the change
    // still gets player 1.
    EXPECT_TRUE(p1->isAttacking);
    Step();
    EXPECT_FALSE(p1->isAttacking);
    EXPECT_TRUE(p2->isAttacking);
    EXPECT_TRUE(Manager()->canPause);
    EXPECT_TRUE(BothFree(p1, p2));
    // The new attacker's clock starts in the frame the roles swap, so the 1.1 s of the change are
    // not taken from its turn.
    EXPECT_FLOAT_EQ(p2->timerStartTime, Now());
    EXPECT_FLOAT_EQ(p2->timerRemainigTime, GameplayManager::attackTimer);
    EXPECT_FLOAT_EQ(p2->timerProgressBar->FillAmount(), 1);
    EXPECT_EQ(p1->DrawingCanvas()->sortingOrder, 0);
    EXPECT_EQ(p2->DrawingCanvas()->sortingOrder, 2);
    EXPECT_EQ(Manager()->Player2Holder()->Parent()->Child(hands->ChildCount() - 1),
              Manager()->Player2Holder())
        << "the new attacker's holder is drawn last";

    // The new attacker plays: its slap lands on player 1.
    const float slap = TapPlayer(2);
    // Player 1 makes no move, so the slap scores and the count of changes stays at the one from
    // before.
    StepTo(slap + ExchangeEnd);
    EXPECT_EQ(p2->playerScore, 1);
    EXPECT_EQ(ChangeSidesCalls(), 1);

    // The displays of each role come along with the animations.
    Step(30);
    EXPECT_TRUE(p2->attackPowerUps->ActiveInHierarchy());
    EXPECT_FALSE(p2->defencePowerUps->ActiveInHierarchy());
    EXPECT_TRUE(p1->defencePowerUps->ActiveInHierarchy());
    EXPECT_FALSE(p1->attackPowerUps->ActiveInHierarchy());
    EXPECT_TRUE(p2->timerHolder->ActiveInHierarchy());
    EXPECT_TRUE(p1->chickenHolder->ActiveInHierarchy());
}

TEST_F(ChangeSidesTest, ClearsDoubleSlapShieldChickensAndChains) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    ASSERT_TRUE(p1->nextHitDoubleSlap);
    ASSERT_TRUE(p2->shieldActive);
    ChainPlayerTwo();
    engine::ParticleSystem* doublePoints = DoublePointsOf(p1);
    ASSERT_NE(doublePoints, nullptr);
    ASSERT_TRUE(doublePoints->IsPlaying());

    // Player 1 never slaps: the timer hands the attack over.
    StepToFrameBefore(p1->timerStartTime + GameplayManager::attackTimer);
    // Marked one frame before the timer expires, so the pop, the opened chains and the single cue
    // counted below must all come from the frame of expiry.
    size_t mark = TraceMark();
    Step();
    const float start = Now();
    ASSERT_EQ(ChangeSidesCalls(), 1);
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(doublePoints->IsPlaying());
    EXPECT_FALSE(p2->shieldActive);
    EXPECT_EQ(PlayCount(p2->shieldGameObject->Child(0), "ShieldPop", mark), 1);
    EXPECT_EQ(PlayCount(Chains(), "Player2Unchained", mark), 1);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"changeSides"}) << "the pop is silent";

    StepTo(start + SidesChanged);
    // The mark is older than the whole change, so a reset in any of its steps counts, but each
    // icon may play it only once.
    for (engine::Animator* icon : p2->chickenAnimators) {
        EXPECT_EQ(PlayCount(icon, "ChickenReset", mark), 1);
    }
    // Both players go through the same checks, including the one that never had a shield or a
    // chicken, so nothing may be handed to the wrong side.
    for (PlayerControls* p : {p1, p2}) {
        EXPECT_EQ(p->chickenCounter, 0);
        EXPECT_FALSE(p->trapped);
        EXPECT_FALSE(p->shieldActive);
        EXPECT_FALSE(p->shieldGameObject->ActiveSelf());
        EXPECT_FALSE(p->nextHitDoubleSlap);
    }
    EXPECT_TRUE(BothFree(p1, p2));
}

// Who is chained when the sides change decides which chains open.
struct ChainCase {
    const char* name;
    int chainedPlayer;     // 0: nobody
    bool byTrap;           // chained by the Trap power-up rather than by three chickens
    const char* unchained; // state played on the chains, or nullptr
};

// ChangeSidesTest already brings in the gtest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second copy of that base.
class ChainCaseTest : public ChangeSidesTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainCaseTest, OpensTheChainsOfTheChainedHandOnly) {
    const ChainCase& c = GetParam();
    ASSERT_TRUE(Begin());
    // Player 1 opens the match as attacker, and it is the defender that gets chained, so its cases
    // need one change of sides first.
    if (c.chainedPlayer == 1) {
        MissAndChangeSides(); // player 1 defends now
    }
    // Case 0 falls to the second choice: player 1 attacks, and the closing checks look at an
    // unchained player 2.
    PlayerControls* attacker = c.chainedPlayer == 1 ? p2 : p1;
    PlayerControls* defender = c.chainedPlayer == 1 ? p1 : p2;
    if (c.chainedPlayer != 0) {
        if (c.byTrap) {
            TapPowerUp(attacker, PowerUpCounter::TrapType);
        } else {
            for (int i = 0; i < 3; ++i) {
                const float t = TapPlayer(c.chainedPlayer);
                StepTo(t + ChickenGiven);
            }
        }
        ASSERT_TRUE(defender->trapped);
        ASSERT_FALSE(defender->canAttackOrDefend);
    }
    const size_t mark = TraceMark();
    // Called directly and followed by no step, so the plays counted next must start inside the
    // call itself.
    Manager()->ChangeSides();
    const int unchainedPlays = PlayCount(Chains(), "Player1Unchained", mark) +
                               PlayCount(Chains(), "Player2Unchained", mark);
    // The named state must play once and both states together once, which rules out the other
    // hand's chains opening as well.
    if (c.unchained) {
        EXPECT_EQ(PlayCount(Chains(), c.unchained, mark), 1);
        EXPECT_EQ(unchainedPlays, 1);
    } else {
        EXPECT_EQ(unchainedPlays, 0);
    }
    FinishChangeOfSides();
    EXPECT_FALSE(defender->trapped);
    EXPECT_TRUE(BothFree(p1, p2));
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Chains, ChainCaseTest,
    ::testing::Values(ChainCase{"Nobody", 0, false, nullptr},
                      ChainCase{"PlayerTwoByChickens", 2, false, "Player2Unchained"},
                      ChainCase{"PlayerTwoByTrap", 2, true, "Player2Unchained"},
                      ChainCase{"PlayerOneByChickens", 1, false, "Player1Unchained"},
                      ChainCase{"PlayerOneByTrap", 1, true, "Player1Unchained"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeSidesTest, OnlyTheNewAttackersSideOfPowerUpsRuns) {
    ASSERT_TRUE(Begin());
    // Player 1's attack power-up and player 2's defence power-up run while player 1 attacks.
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    PowerUpCounter* doubleSlap = CounterOf(p1, PowerUpCounter::DoubleSlapType);
    PowerUpCounter* minusPoint = CounterOf(p2, PowerUpCounter::MinusOnePointType);
    ASSERT_NE(doubleSlap, nullptr);
    ASSERT_NE(minusPoint, nullptr);
    // Lets both counters use up some time, so that a frozen one can be told from one that is still
    // full or was reset.
    Step(60);

    const float changeStart = MissAndChangeSides();
    // Frozen at the start of the change of sides with what was left then.
    const float leftDoubleSlap = doubleSlap->RemainingTime();
    const float leftMinusPoint = minusPoint->RemainingTime();
    // What is left is the start plus the full duration minus the moment of the change: started at
    // 10 s with 5 s to run, a change at 11.5 s would leave 3.5 s. The tolerance is far below one
    // frame of about 0.017 s, so freezing a frame late fails.
    EXPECT_NEAR(leftDoubleSlap, doubleSlap->StartFillTime() + doubleSlap->powerUpTime - changeStart,
                2e-3f);
    const float fillDoubleSlap = FillOf(p1, PowerUpCounter::DoubleSlapType);
    const float fillMinusPoint = FillOf(p2, PowerUpCounter::MinusOnePointType);

    // Player 2 attacks now: it uses its own attack and player 1's defence power-ups, which run.
    TapPowerUp(p2, PowerUpCounter::DoubleSlapType);
    TapPowerUp(p1, PowerUpCounter::MinusOnePointType);
    Step(120);
    EXPECT_FLOAT_EQ(doubleSlap->RemainingTime(), leftDoubleSlap);
    EXPECT_FLOAT_EQ(minusPoint->RemainingTime(), leftMinusPoint);
    EXPECT_FLOAT_EQ(FillOf(p1, PowerUpCounter::DoubleSlapType), fillDoubleSlap);
    EXPECT_FLOAT_EQ(FillOf(p2, PowerUpCounter::MinusOnePointType), fillMinusPoint);
    // The fill grows while a cool-down runs, so these two have moved during the same 120 frames in
    // which the other two stood still.
    EXPECT_GT(FillOf(p2, PowerUpCounter::DoubleSlapType), 0.1f);
    EXPECT_GT(FillOf(p1, PowerUpCounter::MinusOnePointType), 0.1f);

    // Back to player 1: its side resumes with the time that was left, player 2's freezes.
    MissAndChangeSides();
    EXPECT_FLOAT_EQ(doubleSlap->RemainingTime(), leftDoubleSlap);
    // The start moves to the frame of the resume, so the seconds spent frozen are not charged
    // against the time left.
    EXPECT_FLOAT_EQ(doubleSlap->StartFillTime(), Now());
    EXPECT_FLOAT_EQ(minusPoint->StartFillTime(), Now());
    // Read after the change has finished, so any movement in the next 30 frames means that player
    // 2's counter did not freeze.
    const float frozenFill = FillOf(p2, PowerUpCounter::DoubleSlapType);
    Step(30);
    EXPECT_GT(FillOf(p1, PowerUpCounter::DoubleSlapType), fillDoubleSlap);
    EXPECT_FLOAT_EQ(FillOf(p2, PowerUpCounter::DoubleSlapType), frozenFill);
}

} // namespace
} // namespace game::testing
