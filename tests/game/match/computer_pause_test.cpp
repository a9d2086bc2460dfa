// A pause late in the computer's attack: whatever it had planned is dropped, and once the
// match continues it plans a new slap that falls before its attack timer runs out, instead of
// sitting out the rest of its turn (a player could pause on purpose to get the attack back).
// On the real Level scene, time stepped by hand; the computer's plan is whatever its own
// draws make it, so every case runs on several seeds.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "game/match/player_ai.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

struct LatePause {
    const char* name;
    float left;     // seconds left on the computer's attack timer at the pause; 0: the pause
                    // comes in the frame that draws the computer's wind-up
    float pauseFor; // seconds paused
};

class ComputerPauseTest : public MatchTest,
                          public ::testing::WithParamInterface<std::tuple<LatePause, uint32_t>> {
  protected:
    // What happened from `t` on, for a failure message.
    std::string TraceSince(float t) const {
        std::string s;
        for (const TraceLine& line : trace) {
            if (line.time >= t) {
                s += "\n" + std::to_string(line.time) + " " + line.what;
            }
        }
        return s;
    }
};

TEST_P(ComputerPauseTest, AfterAContinueTheComputerSlapsBeforeItsTimerRunsOut) {
    const auto& [c, seed] = GetParam();
    MakeEngine(seed);
    ASSERT_TRUE(Begin(0, 1, 1));
    PlayerAI* ai = p2->GetObject()->GetComponent<PlayerAI>();
    ASSERT_NE(ai, nullptr);
    Manager()->ChangeSides();
    StepTo(Now() + SidesChanged);
    ASSERT_TRUE(p2->isAttacking);
    if (c.left > 0) {
        // The computer has sat out its turn so far (player 1's flinches or an earlier pause
        // would do that); the pause comes late in it.
        ai->StopAllRoutines();
        StepTo(p2->timerStartTime + GameplayManager::attackTimer - c.left);
    } else {
        // Seen the wind-up: pause.
        const std::string windUp = "anim " + p2->GetObject()->Parent()->Path() + " PlayerWindUp";
        const size_t mark = TraceMark();
        while (TraceCount(windUp, mark) == 0) {
            Step();
            ASSERT_FALSE(p2->madeMove) << "a slap with no wind-up before it";
            ASSERT_EQ(ChangeSidesCalls(), 1);
        }
    }
    Manager()->PauseGame();
    ASSERT_TRUE(Manager()->Paused());
    StepTo(Now() + c.pauseFor);
    EXPECT_FALSE(p2->madeMove) << "nothing moves while paused";
    const size_t beforeContinue = TraceMark();
    Manager()->ContinueGame();
    if (c.left == 0) {
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerWindDown", beforeContinue), 1)
            << "the wind-up held through the pause is let go";
    }
    const float continued = Now();
    const int sides = ChangeSidesCalls();
    while (!p2->madeMove) {
        Step();
        ASSERT_EQ(ChangeSidesCalls(), sides)
            << "the computer sat out its turn: " << Now() - continued << " s after continuing"
            << TraceSince(continued);
        ASSERT_LT(Now(), continued + ContinueLock + GameplayManager::attackTimer);
    }
    EXPECT_GE(Now(), continued + ContinueLock) << "not while the hands are still locked";
    // The slap plays out: it lands on player 1, who never pulls away.
    const int score = p2->playerScore;
    StepTo(Now() + ExchangeEnd);
    EXPECT_EQ(p2->playerScore, score + 1);
}

INSTANTIATE_TEST_SUITE_P(
    LatePauses, ComputerPauseTest,
    ::testing::Combine(::testing::Values(LatePause{"WithASecondLeft", 1.0f, 1.0f},
                                         LatePause{"WithLittleLeft", 0.6f, 3.0f},
                                         LatePause{"AtTheWindUp", 0, 0.5f},
                                         LatePause{"AtTheWindUpForLong", 0, 4.0f}),
                       ::testing::Values(1u, 2u, 3u, 4u, 5u)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "Seed" +
               std::to_string(std::get<1>(info.param));
    });

} // namespace
} // namespace game::testing
