// A slap that lands: points, the defender's injury overlay, the shield, and the end of the
// match with its match-making points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings/settings_store.hpp"
#include "game/state/global_variables.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Lands slaps from chosen starting scores and checks their effects at two moments of the exchange.
// At Decision after the tap the score, overlay, cue and particles have changed. At ExchangeEnd
// either the match is over or both hands are free again. The table covers plain and double slaps,
// and the two tests after it cover a shielded defender and a score lowered between slaps. Times
// are counted from the value TapPlayer returns, so each new tap needs its own t0.
struct HitCase {
    int scoreBefore;
    bool doubleSlap;
    int scoreAfter;
    float opacity; // of the defender's overlay afterwards; < 0: as the hand template has it
    bool endsMatch;
};

class HitTest : public MatchTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTest, ScoresAndShowsTheInjury) {
    const HitCase& c = GetParam();
    // Stored before Begin so that the match starts with a total of 40, against which the unchanged
    // total is checked at the end.
    settings.SetInt("MMP", 40);
    ASSERT_TRUE(Begin());
    engine::Image* overlay = InjuryOf(p2);
    ASSERT_NE(overlay, nullptr);
    // Read before the slap, because rows with a negative opacity expect the overlay to keep
    // exactly this value.
    const float templateOpacity = overlay->color.a;
    engine::ParticleSystem* doublePoints = DoublePointsOf(p1);
    ASSERT_NE(doublePoints, nullptr);
    // Arms the effect by hand, particles as well as flag, so that the checks after the slap can
    // see both being switched off.
    if (c.doubleSlap) {
        doublePoints->GetObject()->SetActive(true);
        doublePoints->Play(true);
    }
    p1->playerScore = c.scoreBefore;
    p1->nextHitDoubleSlap = c.doubleSlap;
    // Counted after Begin, so saves made while the match starts do not enter the comparison.
    const int savesBefore = settings.SaveCount();
    size_t mark = TraceMark();

    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, c.scoreAfter);
    EXPECT_EQ(p1->playerScoreText->GetText(), std::to_string(c.scoreAfter));
    EXPECT_FLOAT_EQ(overlay->color.a, c.opacity < 0 ? templateOpacity : c.opacity);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{c.doubleSlap ? "slapDouble" : "slap"});
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(doublePoints->IsPlaying());
    EXPECT_EQ(PlayCount(Manager()->changeSidesAnimator, "HandsShakeAnimation", mark), 1);
    ASSERT_NE(HitParticleOf(p1), nullptr);
    EXPECT_TRUE(HitParticleOf(p1)->IsPlaying());

    // The winner must not be known one frame early. The single Step that follows crosses
    // ExchangeEnd, which pins the decision to that frame.
    StepToFrameBefore(t0 + ExchangeEnd);
    EXPECT_TRUE(Winners().empty());
    Step();
    if (c.endsMatch) {
        EXPECT_EQ(Winners(), std::vector<std::string>{"Player1"});
        EXPECT_FALSE(p1->canAttackOrDefend);
        EXPECT_FALSE(p2->canAttackOrDefend);
        EXPECT_TRUE(p1->wasHit) << "the end of a match resets no other flag";
        // Two people share the device's one total: one's win is the other's loss, and the
        // total stays as it was (nothing to save).
        EXPECT_EQ(GlobalVariables::matchMakingPoints, 40);
        EXPECT_EQ(settings.GetInt("MMP"), 40);
        // The match's coins (two players: Wallet::TwoPlayerCoins) are the one save.
        EXPECT_EQ(settings.SaveCount(), savesBefore + 1);
        EXPECT_EQ(settings.Restarted().GetInt("MMP"), 40);
        EXPECT_EQ(settings.Restarted().GetInt("Coins"), 10);
    } else {
        EXPECT_TRUE(Winners().empty());
        EXPECT_TRUE(BothFree(p1, p2));
        EXPECT_EQ(settings.SaveCount(), savesBefore);
    }
    // A slap that lands leaves the roles as they are, whether or not it ends the match.
    EXPECT_EQ(ChangeSidesCalls(), 0);
}

// The overlay follows the attacker's new score in steps of two points: 2 gives 0.25, 4 and 5 give
// 0.5, 6 and 7 give 0.75, and from 8 on it is 1. At 0 and 1 the template's opacity stays. The
// match ends above 9, so 8 plus a single slap goes on with 9, while 8 plus a double ends it with
// 10.
INSTANTIATE_TEST_SUITE_P(
    Scores, HitTest,
    ::testing::Values(HitCase{-1, false, 0, -1, false}, HitCase{0, false, 1, -1, false},
                      HitCase{1, false, 2, 0.25f, false}, HitCase{2, true, 4, 0.5f, false},
                      HitCase{4, false, 5, 0.5f, false}, HitCase{4, true, 6, 0.75f, false},
                      HitCase{6, false, 7, 0.75f, false}, HitCase{7, false, 8, 1, false},
                      HitCase{8, false, 9, 1, false}, HitCase{8, true, 10, 1, true},
                      HitCase{9, false, 10, 1, true}, HitCase{9, true, 11, 1, true}),
    [](const auto& info) {
        // Test names cannot hold a minus sign, so -1 with a single slap becomes
        // "FromMinus1Single".
        const HitCase& c = info.param;
        std::string from = c.scoreBefore < 0 ? "Minus" + std::to_string(-c.scoreBefore)
                                             : std::to_string(c.scoreBefore);
        return "From" + from + (c.doubleSlap ? "Double" : "Single");
    });

TEST_F(MatchTest, ShieldAbsorbsAnArmedDoubleSlapAndStillFreesTheChainedDefender) {
    ASSERT_TRUE(Begin());
    engine::ParticleSystem* doublePoints = DoublePointsOf(p1);
    ASSERT_NE(doublePoints, nullptr);
    doublePoints->GetObject()->SetActive(true);
    doublePoints->Play(true);
    p1->nextHitDoubleSlap = true;
    p1->playerScore = 3;
    p2->shieldActive = true;
    p2->shieldGameObject->SetActive(true);
    // With a counter of 2 the first two chicken animators must be reset at the end of the exchange
    // and the third must be left alone.
    p2->chickenCounter = 2;
    // A chained defender cannot pull away, so the slap is sure to meet the shield.
    p2->trapped = true;
    p2->canAttackOrDefend = false;
    engine::Image* overlay = InjuryOf(p2);
    ASSERT_NE(overlay, nullptr);
    size_t mark = TraceMark();

    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 3);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"shieldPop"});
    EXPECT_FALSE(p2->shieldActive);
    EXPECT_EQ(PlayCount(p2->shieldGameObject->Child(0), "ShieldPop", mark), 1);
    // The double slap is used up although the shield took it and no point was scored.
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(doublePoints->IsPlaying());
    EXPECT_EQ(PlayCount(Manager()->changeSidesAnimator, "HandsShakeAnimation", mark), 0);
    // The overlay follows the attacker's score even when nothing was scored.
    EXPECT_FLOAT_EQ(overlay->color.a, 0.25f);

    // The chicken counter and the chains are checked at the end of the exchange, not at the
    // decision, which settles only the slap itself.
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(PlayCount(p2->chickenAnimators[0], "ChickenReset", mark), 1);
    EXPECT_EQ(PlayCount(p2->chickenAnimators[1], "ChickenReset", mark), 1);
    EXPECT_EQ(PlayCount(p2->chickenAnimators[2], "ChickenReset", mark), 0);
    EXPECT_EQ(p2->chickenCounter, 0);
    EXPECT_EQ(PlayCount(Chains(), "Player2Unchained", mark), 1);
    EXPECT_FALSE(p2->trapped);
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_EQ(ChangeSidesCalls(), 0);
}

TEST_F(MatchTest, MinusPointsShowOnTheOverlayOnlyAtTheNextLandedSlap) {
    ASSERT_TRUE(Begin());
    engine::Image* overlay = InjuryOf(p2);
    ASSERT_NE(overlay, nullptr);
    // 6 plus one point is 7, which puts the overlay at 0.75 before the score is lowered.
    p1->playerScore = 6;
    float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    ASSERT_FLOAT_EQ(overlay->color.a, 0.75f);

    p1->playerScore = 3; // three points taken away between two slaps
    EXPECT_FLOAT_EQ(overlay->color.a, 0.75f);
    // The first exchange has ended, so player 1 can slap again. 3 plus one point is 4, and the
    // overlay drops from 0.75 to 0.5.
    t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 4);
    EXPECT_FLOAT_EQ(overlay->color.a, 0.5f);
}

} // namespace
} // namespace game::testing
