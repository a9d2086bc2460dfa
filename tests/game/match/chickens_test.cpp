// A defender that pulls away with no slap coming: one chicken each time, the third chains
// the hand, and the next slap that lands clears them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class ChickenTest : public MatchTest {
  protected:
    // The defender flinches and the test steps to the frame of its chicken, checking that it
    // comes no earlier.
    void Flinch(int expectedCount) {
        size_t mark = TraceMark();
        const float t = TapPlayer(2);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 1);
        StepToFrameBefore(t + ChickenGiven);
        EXPECT_EQ(p2->chickenCounter, expectedCount - 1);
        Step();
        EXPECT_EQ(p2->chickenCounter, expectedCount);
        EXPECT_EQ(CuesSince(mark), (std::vector<std::string>{"dodge", "chickeeen"}));
        EXPECT_EQ(PlayCount(p2->chickenAnimators[static_cast<size_t>(expectedCount - 1)],
                            "IsChicken", mark),
                  1);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreatToIdle", mark), 1);
        EXPECT_TRUE(p1->canAttackOrDefend);
        EXPECT_FALSE(p2->madeMove);
    }
};

TEST_F(ChickenTest, ThreeChickensChainTheHandAndALandedSlapFreesIt) {
    ASSERT_TRUE(Begin());
    ASSERT_EQ(p2->chickenAnimators.size(), 3u);
    for (engine::Animator* icon : p2->chickenAnimators) {
        ASSERT_NE(icon, nullptr);
    }

    Flinch(1);
    EXPECT_TRUE(p2->canAttackOrDefend);
    Flinch(2);
    EXPECT_TRUE(p2->canAttackOrDefend);
    size_t chainMark = TraceMark();
    Flinch(3);
    EXPECT_EQ(PlayCount(Chains(), "Player2Chained", chainMark), 1);
    EXPECT_TRUE(p2->trapped);
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_EQ(ChangeSidesCalls(), 0);

    // A chained hand cannot pull away: its taps only show that it is trapped.
    size_t mark = TraceMark();
    TapPlayer(2);
    Step(30);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), 1);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{});

    // The next slap lands and opens the chains.
    mark = TraceMark();
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 1);
    StepToFrameBefore(t0 + ExchangeEnd);
    EXPECT_TRUE(p2->trapped);
    Step();
    for (engine::Animator* icon : p2->chickenAnimators) {
        EXPECT_EQ(PlayCount(icon, "ChickenReset", mark), 1);
    }
    EXPECT_EQ(p2->chickenCounter, 0);
    EXPECT_EQ(PlayCount(Chains(), "Player2Unchained", mark), 1);
    EXPECT_FALSE(p2->trapped);
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_FLOAT_EQ(p1->timerProgressBar->FillAmount(), 1);
    EXPECT_FLOAT_EQ(p1->timerStartTime, Now());
}

TEST_F(ChickenTest, ChainedHandGivenBackItsMoveDoesNotStallTheMatch) {
    ASSERT_TRUE(Begin());
    Flinch(1);
    Flinch(2);
    Flinch(3);
    // As a resume after a pause does: both hands may move, the chained one included.
    p2->canAttackOrDefend = true;
    p1->canAttackOrDefend = true;
    const size_t mark = TraceMark();
    const float t = TapPlayer(2);
    StepTo(t + ChickenGiven + 0.5f);
    EXPECT_EQ(p2->chickenCounter, 3);
    EXPECT_TRUE(p2->trapped);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0)
        << "a chained hand does not pull away";
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), 1);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_TRUE(p1->canAttackOrDefend) << "the attacker may slap the chained hand";
    const float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(p1->playerScore, 1);
    EXPECT_FALSE(p2->trapped);
}

} // namespace
} // namespace game::testing
