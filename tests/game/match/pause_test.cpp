// Pause and continue in the real scene: when a pause is refused, what it freezes, how the
// match comes back, and the ways in (button, keys, the application losing focus).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class PauseTest : public MatchTest {
  protected:
    engine::Object* PausePopUp() const { return Manager()->pausePopup2Players; }
    bool Paused() const { return Manager()->Paused(); }
    // Continues and steps to the frame in which the hands may move again.
    void ContinueAndWait() {
        Manager()->ContinueGame();
        StepTo(Now() + ContinueLock);
    }
};

TEST_F(PauseTest, PauseFreezesTheMatchAndContinueGivesItBack) {
    ASSERT_TRUE(Begin());
    StepTo(p1->timerStartTime + 1.5f);
    size_t mark = TraceMark();
    Manager()->PauseGame();
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(Manager()->canPause);
    EXPECT_FALSE(p1->canAttackOrDefend);
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"showPopup"});
    EXPECT_TRUE(PausePopUp()->ActiveSelf());
    EXPECT_FALSE(Manager()->pausePopup->ActiveSelf()) << "the one-player pop-up stays away";
    TapPlayer(1);
    TapPlayer(2);
    EXPECT_FALSE(p1->madeMove || p2->madeMove);

    Step(120);
    mark = TraceMark();
    Manager()->ContinueGame();
    const float continued = Now();
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"hidePopup"});
    EXPECT_FALSE(Paused());
    StepToFrameBefore(continued + ContinueLock);
    EXPECT_FALSE(p1->canAttackOrDefend);
    EXPECT_FALSE(Manager()->canPause);
    Step();
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_TRUE(Manager()->canPause);
    Step(60);
    EXPECT_FALSE(PausePopUp()->ActiveSelf()) << "put away once its closing has played";
    const float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(p1->playerScore, 1);
}

// Moments at which a pause must be refused.
enum class Moment {
    ChangingSides,
    AlreadyPaused,
    JustContinued,
    AttackerMoving,
    DefenderMoving,
    MatchOver
};

struct Refused {
    const char* name;
    Moment moment;
};

class RefusedPauseTest : public PauseTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedPauseTest, LeavesTheMatchAsItIs) {
    ASSERT_TRUE(Begin());
    switch (GetParam().moment) {
    case Moment::ChangingSides:
        Manager()->ChangeSides();
        Step(20);
        break;
    case Moment::AlreadyPaused:
        Manager()->PauseGame();
        Step(20);
        break;
    case Moment::JustContinued:
        Manager()->PauseGame();
        Step(20);
        Manager()->ContinueGame();
        Step(30);
        break;
    case Moment::AttackerMoving:
        TapPlayer(1);
        break;
    case Moment::DefenderMoving:
        TapPlayer(2);
        break;
    case Moment::MatchOver: {
        p1->playerScore = 9;
        const float t0 = TapPlayer(1);
        StepTo(t0 + ExchangeEnd);
        ASSERT_EQ(Winners(), std::vector<std::string>{"Player1"});
        break;
    }
    }
    const bool wasPaused = Paused();
    const bool couldPause = Manager()->canPause;
    const float remaining = p1->timerRemainigTime;
    const bool p1Free = p1->canAttackOrDefend;
    const bool p2Free = p2->canAttackOrDefend;
    size_t mark = TraceMark();
    Manager()->PauseGame();
    EXPECT_EQ(Paused(), wasPaused);
    EXPECT_EQ(Manager()->canPause, couldPause);
    EXPECT_FLOAT_EQ(p1->timerRemainigTime, remaining) << "the timer is not frozen a second time";
    EXPECT_EQ(p1->canAttackOrDefend, p1Free);
    EXPECT_EQ(p2->canAttackOrDefend, p2Free);
    // While the match runs the refusal is felt; over a pop-up the pop-up answers.
    const bool popUpAnswers =
        GetParam().moment == Moment::AlreadyPaused || GetParam().moment == Moment::MatchOver;
    EXPECT_EQ(CuesSince(mark),
              popUpAnswers ? std::vector<std::string>{} : std::vector<std::string>{"refused"});
}

INSTANTIATE_TEST_SUITE_P(Moments, RefusedPauseTest,
                         ::testing::Values(Refused{"WhileTheSidesChange", Moment::ChangingSides},
                                           Refused{"WhilePaused", Moment::AlreadyPaused},
                                           Refused{"JustAfterContinuing", Moment::JustContinued},
                                           Refused{"WhileTheAttackerSlaps", Moment::AttackerMoving},
                                           Refused{"WhileTheDefenderPullsAway",
                                                   Moment::DefenderMoving},
                                           Refused{"AfterTheMatchEnded", Moment::MatchOver}),
                         [](const auto& info) { return std::string(info.param.name); });

class PauseLengthTest : public PauseTest, public ::testing::WithParamInterface<float> {};

TEST_P(PauseLengthTest, TimerAndCoolDownsLoseNoTime) {
    const float length = GetParam();
    ASSERT_TRUE(Begin());
    const float start = p1->timerStartTime;
    TapPowerUp(p1, PowerUpCounter::TrapType);
    const float used = Now();
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    const float shieldUsed = Now();
    PowerUpCounter* trap = CounterOf(p1, PowerUpCounter::TrapType);
    PowerUpCounter* shield = CounterOf(p2, PowerUpCounter::ShieldType);
    StepTo(start + 2);

    const float pausedAt = Now();
    Manager()->PauseGame();
    const float fill = p1->timerProgressBar->FillAmount();
    const float trapLeft = trap->RemainingTime();
    EXPECT_NEAR(p1->timerRemainigTime, 5 - (pausedAt - start), 1e-4f);
    EXPECT_NEAR(trapLeft, trap->powerUpTime - (pausedAt - used), 1e-4f);
    StepTo(pausedAt + length);
    EXPECT_FLOAT_EQ(p1->timerProgressBar->FillAmount(), fill);

    Manager()->ContinueGame();
    const float continued = Now();
    StepTo(continued + ContinueLock);
    const float resumed = Now();
    EXPECT_FLOAT_EQ(p1->timerStartTime, resumed);
    EXPECT_NEAR(p1->timerStartTime + p1->timerRemainigTime - resumed, 5 - (pausedAt - start),
                1e-4f);
    EXPECT_FLOAT_EQ(trap->RemainingTime(), trapLeft);
    EXPECT_FLOAT_EQ(trap->StartFillTime(), resumed);
    Step();
    EXPECT_NEAR(p1->timerProgressBar->FillAmount(), fill - FrameStep / 5, 1e-4f);

    // The attack passes exactly when the time that was left at the pause has run out.
    const float handOver = resumed + (5 - (pausedAt - start));
    StepToFrameBefore(handOver);
    EXPECT_EQ(ChangeSidesCalls(), 0);
    StepTo(handOver + FrameStep);
    EXPECT_EQ(ChangeSidesCalls(), 1);
    // Player 2's Shield ran alongside and ended with the time it had left at the pause.
    EXPECT_NEAR(shield->RemainingTime(),
                shield->powerUpTime - (pausedAt - shieldUsed) - (handOver - resumed),
                2 * FrameStep);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PauseLengthTest, ::testing::Values(0.05f, 2.5f, 120.0f),
                         [](const auto& info) {
                             return "Seconds" + std::to_string(static_cast<int>(info.param * 100));
                         });

// Counters whose role is out of play were frozen by the change of sides; a pause must not
// take the time since then off them a second time.
TEST_F(PauseTest, PauseLeavesTheCountersOfTheOtherRoleAlone) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    PowerUpCounter* doubleSlap = CounterOf(p1, PowerUpCounter::DoubleSlapType);
    Step(30);
    MissAndChangeSides(); // player 1 defends: its Double Slap counter is frozen
    const float left = doubleSlap->RemainingTime();
    Step(90);
    Manager()->PauseGame();
    StepTo(Now() + 30);
    ContinueAndWait();
    EXPECT_FLOAT_EQ(doubleSlap->RemainingTime(), left);
    Step(120);
    MissAndChangeSides(); // player 1 attacks again
    EXPECT_FLOAT_EQ(doubleSlap->RemainingTime(), left);
    const float resumed = Now();
    SlapOnWhile([&] { return !doubleSlap->powerUpReady && Now() < resumed + left + 1; });
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_GT(Now(), resumed + left);
}

TEST_F(PauseTest, SecondContinueWhileThePopUpClosesDoesNothing) {
    ASSERT_TRUE(Begin());
    Manager()->PauseGame();
    Step(30);
    Manager()->ContinueGame();
    Step(30);
    size_t mark = TraceMark();
    // The pop-up is still on screen while it closes.
    ASSERT_TRUE(PausePopUp()->ActiveSelf());
    Manager()->ContinueGame();
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{});
    Step(30);
    ASSERT_TRUE(BothFree(p1, p2));
    // An exchange under way is not touched by a late second resume.
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision + 0.5f);
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_FALSE(p1->canAttackOrDefend);
}

TEST_F(PauseTest, PausingAgainSoonAfterContinuingKeepsThePopUpUp) {
    ASSERT_TRUE(Begin());
    Manager()->PauseGame();
    Step(30);
    ContinueAndWait();
    Step(3);
    Manager()->PauseGame();
    ASSERT_TRUE(Paused());
    Step(120);
    EXPECT_TRUE(PausePopUp()->ActiveSelf()) << "the earlier close must not take it away";
    EXPECT_NE(engine->Find("Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton"),
              nullptr)
        << "its buttons can be pressed";
    ContinueAndWait();
    EXPECT_TRUE(BothFree(p1, p2));
}

TEST_F(PauseTest, PauseButtonAndKeysPauseAndContinue) {
    ASSERT_TRUE(Begin());
    Tap(CentreOf("Canvas/MatchMenu/PauseButton"));
    Step(); // a button clicks when the finger comes up
    EXPECT_TRUE(Paused());
    Step(30);
    Tap(CentreOf("Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton"));
    Step();
    EXPECT_FALSE(Paused());
    StepTo(Now() + ContinueLock);

    for (const char* pause : {"KeyP", "Escape"}) {
        for (const char* resume : {"KeyP", "Escape"}) {
            SCOPED_TRACE(std::string(pause) + " then " + resume);
            PressKey(pause);
            EXPECT_TRUE(Paused());
            Step(30);
            PressKey(resume);
            EXPECT_FALSE(Paused());
            StepTo(Now() + ContinueLock);
            ASSERT_TRUE(BothFree(p1, p2));
        }
    }
}

TEST_F(PauseTest, ClosingPopUpLetsTheHandsTapThroughIt) {
    ASSERT_TRUE(Begin());
    Manager()->PauseGame();
    Step(30);
    ContinueAndWait();
    // The pop-up is still closing (it is put away 1.2 s after the continue).
    ASSERT_TRUE(PausePopUp()->ActiveSelf());
    TapPlayer(1);
    EXPECT_TRUE(p1->madeMove);
}

TEST_F(PauseTest, LosingFocusPausesButComingBackDoesNotContinue) {
    ASSERT_TRUE(Begin());
    engine->ApplicationPause(true);
    EXPECT_TRUE(Paused());
    EXPECT_TRUE(PausePopUp()->ActiveSelf());
    Step(60);
    engine->ApplicationPause(false);
    Step(120);
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(p1->canAttackOrDefend);

    // A pause asked for during a move waits for the move to end and then comes by itself;
    // the application coming back in between does not call it off, and nothing continues it.
    ContinueAndWait();
    const float t0 = TapPlayer(1);
    engine->ApplicationPause(true);
    EXPECT_FALSE(Paused());
    engine->ApplicationPause(false);
    StepTo(t0 + ExchangeEnd);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(p1->playerScore, 1) << "the slap under way was played out";
    Step(120);
    EXPECT_TRUE(Paused());
}

// A chained defender given back the match by a continue must stay chained: it can only show
// that it is trapped, the attacker may slap, and the slap lands and frees it.
class TrappedPauseTest : public PauseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TrappedPauseTest, DefenderStaysTrappedAfterAContinue) {
    const bool byTrap = GetParam();
    {
        ASSERT_TRUE(Begin());
        if (byTrap) {
            TapPowerUp(p1, PowerUpCounter::TrapType);
        } else {
            for (int i = 0; i < 3; ++i) {
                const float t = TapPlayer(2);
                StepTo(t + ChickenGiven);
            }
        }
        ASSERT_TRUE(p2->trapped);
        Manager()->PauseGame();
        ASSERT_TRUE(Paused());
        Step(60);
        ContinueAndWait();
        EXPECT_TRUE(p1->canAttackOrDefend);
        EXPECT_FALSE(p2->canAttackOrDefend);

        size_t mark = TraceMark();
        TapPlayer(2);
        Step(30);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), 1);
        EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0);
        EXPECT_FALSE(p2->madeMove);
        EXPECT_TRUE(Manager()->canPause);

        const float t0 = TapPlayer(1);
        StepTo(t0 + ExchangeEnd);
        EXPECT_EQ(p1->playerScore, 1);
        EXPECT_FALSE(p2->trapped);
        EXPECT_TRUE(BothFree(p1, p2));
        EXPECT_EQ(ChangeSidesCalls(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TrappedPauseTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ByTheTrap" : "ByThreeChickens");
});

} // namespace
} // namespace game::testing
