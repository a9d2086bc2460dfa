// The computer opponent of a single-player match: its slap waits and escapes per difficulty,
// drawn from the engine's seeded random source (the tests draw the same numbers from a copy
// of it), and how pauses and traps change its plans.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "engine/core/random.hpp"
#include "game/match/player_ai.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class PlayerAITest : public MatchTest {
  protected:
    PlayerAI* ai = nullptr;

    bool BeginSingle(uint32_t seed = 1) {
        MakeEngine(seed);
        if (!Begin(0, 1, 1)) {
            return false;
        }
        ai = p2->GetObject()->GetComponent<PlayerAI>();
        if (!ai) {
            ADD_FAILURE() << "player 2's hand has no PlayerAI in a single-player match";
            return false;
        }
        return true;
    }
    // The computer attacks, with nothing planned yet.
    void GiveComputerTheAttack() {
        Manager()->ChangeSides();
        FinishChangeOfSides();
        ASSERT_TRUE(p2->isAttacking);
        ai->StopAllRoutines();
    }
    // The wait the computer will draw next, for this much time left.
    float NextWait(float timeLeft) const {
        const PlayerAI::Difficulty* d = PlayerAI::DifficultyFor(ai->difficulty);
        engine::Random copy = engine->GetRandom();
        return timeLeft > d->threshold ? copy.Range(d->slapWaitMin, d->slapWaitMax)
                                       : copy.Range(0.0f, timeLeft);
    }
    // Whether the next escape roll succeeds.
    bool NextRollEscapes() const {
        engine::Random copy = engine->GetRandom();
        const int roll = copy.Range(0, PlayerAI::DifficultyFor(ai->difficulty)->rollMax + 1);
        return roll == 0 || roll >= 3;
    }
};

TEST_F(PlayerAITest, TheTableOfDifficulties) {
    struct Row {
        float waitMin, waitMax, threshold;
        int rollMax, cap;
    };
    const Row rows[3] = {{1, 2, 2, 2, 2}, {1, 3, 3, 2, 3}, {1, 4, 3, 7, 4}};
    for (int d = 0; d < 3; ++d) {
        const PlayerAI::Difficulty* got = PlayerAI::DifficultyFor(d);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->slapWaitMin, rows[d].waitMin);
        EXPECT_EQ(got->slapWaitMax, rows[d].waitMax);
        EXPECT_EQ(got->threshold, rows[d].threshold);
        EXPECT_EQ(got->rollMax, rows[d].rollMax);
        EXPECT_EQ(got->escapeCap, rows[d].cap);
    }
    EXPECT_EQ(PlayerAI::DifficultyFor(-1), nullptr);
    EXPECT_EQ(PlayerAI::DifficultyFor(3), nullptr);
}

TEST_F(PlayerAITest, SinglePlayerMatchGetsAComputerOpponentWithADifficulty) {
    ASSERT_TRUE(BeginSingle());
    EXPECT_GE(ai->difficulty, 0);
    EXPECT_LE(ai->difficulty, 2);
    EXPECT_EQ(ai->escapes, 0);
    EXPECT_EQ(p1->GetObject()->GetComponent<PlayerAI>(), nullptr);

    // Every difficulty comes up, each drawn once when the component is created.
    std::set<int> seen;
    engine::Object* scratch = engine->CreateObject("Scratch");
    for (int i = 0; i < 30; ++i) {
        seen.insert(
            engine->CreateObject("Opponent", scratch)->AddComponent<PlayerAI>()->difficulty);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(PlayerAITest, TwoPlayerMatchHasNoComputerOpponent) {
    ASSERT_TRUE(Begin(0, 1, 2));
    EXPECT_EQ(p2->GetObject()->GetComponent<PlayerAI>(), nullptr);
}

struct WaitCase {
    const char* name;
    int difficulty;
    float fill; // of the computer's timer bar when it plans
    float min, max;
};

class AttackWaitTest : public PlayerAITest,
                       public ::testing::WithParamInterface<std::tuple<WaitCase, uint32_t>> {};

TEST_P(AttackWaitTest, SlapsAfterTheWaitOfItsDifficulty) {
    const auto& [c, seed] = GetParam();
    ASSERT_TRUE(BeginSingle(seed));
    GiveComputerTheAttack();
    ai->difficulty = c.difficulty;
    p2->timerProgressBar->SetFillAmount(c.fill);
    const float wait = NextWait(c.fill * GameplayManager::attackTimer);
    EXPECT_GE(wait, c.min);
    EXPECT_LE(wait, c.max);

    const float t0 = Now();
    ai->Attack();
    StepToFrameBefore(t0 + wait);
    EXPECT_FALSE(p2->madeMove);
    Step();
    EXPECT_TRUE(p2->madeMove) << "slaps " << wait << " s after planning";
}

INSTANTIATE_TEST_SUITE_P(
    Difficulties, AttackWaitTest,
    ::testing::Combine(::testing::Values(WaitCase{"EasyFullTimer", 0, 1.0f, 1, 2},
                                         WaitCase{"EasyAtTheThreshold", 0, 0.4f, 0, 2},
                                         WaitCase{"EasyLittleLeft", 0, 0.1f, 0, 0.5f},
                                         WaitCase{"MediumFullTimer", 1, 1.0f, 1, 3},
                                         WaitCase{"MediumAtTheThreshold", 1, 0.6f, 0, 3},
                                         WaitCase{"HardFullTimer", 2, 1.0f, 1, 4},
                                         WaitCase{"HardAboveTheThreshold", 2, 0.62f, 1, 4},
                                         WaitCase{"HardLittleLeft", 2, 0.3f, 0, 1.5f}),
                       ::testing::Values(1u, 7u, 42u)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "Seed" +
               std::to_string(std::get<1>(info.param));
    });

class EscapeTest : public PlayerAITest, public ::testing::WithParamInterface<int> {};

// On a trapped hand every escape is visible as the trapped animation, and the slap lands.
TEST_P(EscapeTest, EscapesAtMostItsCapInARowThenLetsOneThrough) {
    ASSERT_TRUE(BeginSingle());
    ai->difficulty = GetParam();
    const int cap = PlayerAI::DifficultyFor(ai->difficulty)->escapeCap;
    TapPowerUp(p1, PowerUpCounter::TrapType);
    ASSERT_TRUE(p2->trapped);

    int letThrough = 0;
    int escapesSeen = 0;
    for (int i = 0; i < 60; ++i) {
        const int before = ai->escapes;
        const bool atCap = before == cap;
        const bool escapes = !atCap && NextRollEscapes();
        size_t mark = TraceMark();
        engine::Random untouched = engine->GetRandom();
        ai->Retreat();
        if (atCap) {
            EXPECT_EQ(ai->escapes, 0);
            EXPECT_EQ(engine->GetRandom().NextU32(), untouched.NextU32()) << "no roll at the cap";
            ++letThrough;
        } else if (escapes) {
            EXPECT_EQ(ai->escapes, before + 1);
            ++escapesSeen;
        } else {
            EXPECT_EQ(ai->escapes, before);
        }
        EXPECT_LE(ai->escapes, cap);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), escapes ? 1 : 0);
        EXPECT_FALSE(p2->madeMove) << "a trapped hand cannot pull away";
        Step();
    }
    EXPECT_GT(letThrough, 0);
    EXPECT_GT(escapesSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, EscapeTest, ::testing::Values(0, 1, 2));

TEST_F(PlayerAITest, EscapeRollDecidesWhetherPlayerOnesSlapMisses) {
    ASSERT_TRUE(BeginSingle(3));
    bool sawEscape = false;
    bool sawHit = false;
    for (int exchange = 0; exchange < 12 && !(sawEscape && sawHit); ++exchange) {
        if (!p1->isAttacking) {
            // The computer won the attack: take it back.
            Manager()->ChangeSides();
            FinishChangeOfSides();
        }
        ASSERT_TRUE(p1->isAttacking);
        ASSERT_TRUE(BothFree(p1, p2));
        const int cap = PlayerAI::DifficultyFor(ai->difficulty)->escapeCap;
        const bool escapes = ai->escapes < cap && NextRollEscapes();
        const int score = p1->playerScore;
        const float t0 = TapPlayer(1);
        EXPECT_EQ(p2->madeMove, escapes) << "the computer pulls away in the frame of the slap";
        StepTo(t0 + ExchangeEnd);
        EXPECT_EQ(p1->playerScore, escapes ? score : score + 1);
        EXPECT_EQ(ChangeSidesCalls() > 0, sawEscape || escapes);
        sawEscape = sawEscape || escapes;
        sawHit = sawHit || !escapes;
        if (escapes) {
            FinishChangeOfSides();
        }
    }
    EXPECT_TRUE(sawEscape);
    EXPECT_TRUE(sawHit);
}

TEST_F(PlayerAITest, AtTheCapTheNextSlapLandsAndTheCountStartsAgain) {
    ASSERT_TRUE(BeginSingle());
    ai->difficulty = 2;
    ai->escapes = 4;
    const float t0 = TapPlayer(1);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(ai->escapes, 0);
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(p1->playerScore, 1);
}

TEST_F(PlayerAITest, ComputerNeverFlinchesForNothing) {
    ASSERT_TRUE(BeginSingle());
    StepTo(p1->timerStartTime + 4.5f);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(p2->chickenCounter, 0);
}

TEST_F(PlayerAITest, AttacksAfterItsTurnStartsAndAfterItsOwnLandedSlap) {
    ASSERT_TRUE(BeginSingle(5));
    Manager()->ChangeSides();
    FinishChangeOfSides();
    ASSERT_TRUE(p2->isAttacking);
    const float turn = Now();
    const PlayerAI::Difficulty* d = PlayerAI::DifficultyFor(ai->difficulty);
    while (!p2->madeMove) {
        Step();
        ASSERT_LE(Now(), turn + d->slapWaitMax + FrameStep);
    }
    EXPECT_GE(Now(), turn + d->slapWaitMin);
    // Player 1 does not pull away: the slap lands and the computer plans the next one.
    const float slap = Now();
    StepTo(slap + ExchangeEnd);
    EXPECT_EQ(p2->playerScore, 1);
    ASSERT_TRUE(p2->isAttacking);
    const float next = Now();
    while (!p2->madeMove) {
        Step();
        ASSERT_LE(Now(), next + GameplayManager::attackTimer);
    }
    EXPECT_EQ(ChangeSidesCalls(), 1);
}

TEST_F(PlayerAITest, ChickenOfPlayerOneMakesTheComputerPlanAFreshSlap) {
    ASSERT_TRUE(BeginSingle());
    GiveComputerTheAttack();
    ai->difficulty = 1;
    p2->timerProgressBar->SetFillAmount(1);
    ai->Attack(); // a slap at least a second away
    const float flinch = TapPlayer(1);
    StepToFrameBefore(flinch + ChickenGiven);
    // The chicken is given in the next frame, and with it the new plan.
    const float left = p2->timerProgressBar->FillAmount() * GameplayManager::attackTimer;
    const float wait = NextWait(left);
    Step();
    ASSERT_EQ(p1->chickenCounter, 1);
    const float planned = Now();
    StepToFrameBefore(planned + wait);
    EXPECT_FALSE(p2->madeMove);
    Step();
    EXPECT_TRUE(p2->madeMove);
}

TEST_F(PlayerAITest, PauseCancelsThePendingSlapAndContinuePlansAFreshOne) {
    ASSERT_TRUE(BeginSingle());
    GiveComputerTheAttack();
    ai->difficulty = 0;
    ai->Attack();
    Step(30);
    Manager()->PauseGame();
    ASSERT_TRUE(Manager()->Paused());
    StepTo(Now() + 5);
    EXPECT_FALSE(p2->madeMove) << "the planned slap was dropped";

    const float left = p2->timerProgressBar->FillAmount() * GameplayManager::attackTimer;
    ASSERT_GT(left, 2);
    const float wait = NextWait(left);
    ASSERT_GE(wait, 1) << "longer than the lock after the continue";
    Manager()->ContinueGame();
    const float continued = Now();
    StepToFrameBefore(continued + wait);
    EXPECT_FALSE(p2->madeMove);
    Step();
    EXPECT_TRUE(p2->madeMove);
}

TEST_F(PlayerAITest, SlapDueWhileTheHandsAreStillLockedIsDroppedAndTheTimerEndsTheTurn) {
    ASSERT_TRUE(BeginSingle());
    GiveComputerTheAttack();
    // The computer sits out its turn until 0.6 s are left, then the match pauses.
    StepTo(p2->timerStartTime + GameplayManager::attackTimer - 0.6f);
    Manager()->PauseGame();
    Step(60);
    Manager()->ContinueGame();
    const float resumed = Now() + ContinueLock;
    // Any wait it draws is shorter than the 0.7 s lock.
    while (Now() < resumed + 0.6f - 2 * FrameStep) {
        Step();
        ASSERT_FALSE(p2->madeMove);
        ASSERT_EQ(ChangeSidesCalls(), 1);
    }
    StepTo(resumed + 0.6f + FrameStep);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(ChangeSidesCalls(), 2) << "the computer's timer ran out";
}

} // namespace
} // namespace game::testing
