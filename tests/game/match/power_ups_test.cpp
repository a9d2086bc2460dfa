// The four power-ups pressed on their buttons in the real scene, their conditions, and the
// cool-downs that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Presses the four power-ups, through their buttons or by calling PlayerControls directly, and
// compares flags, scores, sound cues and cool-down counters before and after. Player 1 attacks and
// player 2 defends when a match begins; types 0 and 1 (double slap, trap) work for the attacker, 2
// and 3 (minus one point, shield) for the defender. A test calls Begin before it touches either
// player, and takes a trace mark before a press so that only later cues count. Cool-downs run on
// match time, so tests step frames, often with landed slaps that keep the sides as they are.
class PowerUpTest : public MatchTest {};

// Uses all four power-ups in one turn without undoing any, so their effects overlap until a single
// slap at the end settles them together.
TEST_F(PowerUpTest, EveryPowerUpWorksFromTheFirstFrame) {
    ASSERT_TRUE(Begin());
    for (PlayerControls* p : {p1, p2}) {
        for (int type = 0; type < 4; ++type) {
            PowerUpCounter* counter = CounterOf(p, type);
            ASSERT_NE(counter, nullptr);
            EXPECT_TRUE(ButtonReady(p, type)) << p->playerName << " type " << type;
            // Only the buttons of the role in play are on screen; the others' counters start
            // when their group first shows.
            EXPECT_EQ(counter->powerUpReady, counter->GetObject()->ActiveInHierarchy())
                << p->playerName << " type " << type;
        }
    }

    // The mark is renewed before each press, and the whole cue list is compared, so an extra cue
    // fails as much as a missing one.
    size_t mark = TraceMark();
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"doubleSlapActivate"});
    EXPECT_TRUE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(p1->doubleSlap);
    ASSERT_NE(DoublePointsOf(p1), nullptr);
    EXPECT_TRUE(DoublePointsOf(p1)->GetObject()->ActiveSelf());
    EXPECT_TRUE(DoublePointsOf(p1)->IsPlaying());

    mark = TraceMark();
    TapPowerUp(p1, PowerUpCounter::TrapType);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"trapActivate"});
    EXPECT_TRUE(p2->trapped);
    EXPECT_FALSE(p2->canAttackOrDefend);
    EXPECT_EQ(PlayCount(Chains(), "Player2Chained", mark), 1);

    mark = TraceMark();
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"minusPoint"});
    EXPECT_EQ(p1->playerScore, -1) << "no lower bound";
    EXPECT_EQ(p1->playerScoreText->GetText(), "-1");
    EXPECT_EQ(PlayCount(p1->playerScoreText->GetObject()->Parent(), "MinusPoint", mark), 1);

    mark = TraceMark();
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{"shieldActivate"});
    EXPECT_TRUE(p2->shieldActive);
    EXPECT_TRUE(p2->shieldGameObject->ActiveSelf());

    // Each player is paired with the two types of its own role. A press empties the button and
    // starts the counter at its full powerUpTime in the same frame.
    for (const auto& [p, type] :
         std::vector<std::pair<PlayerControls*, int>>{{p1, 0}, {p1, 1}, {p2, 2}, {p2, 3}}) {
        SCOPED_TRACE(p->playerName + " type " + std::to_string(type));
        EXPECT_TRUE(ButtonSpent(p, type));
        EXPECT_FALSE(CounterOf(p, type)->powerUpReady);
        EXPECT_FLOAT_EQ(CounterOf(p, type)->RemainingTime(), CounterOf(p, type)->powerUpTime);
    }

    // The shield takes the slap that the armed double slap would have doubled.
    const float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    // The score is still the -1 left by the minus-one press: a plain hit would have made it 0 and
    // a doubled one 1. The absorbed slap nevertheless uses up the shield, the armed double slap
    // and the trap.
    EXPECT_EQ(p1->playerScore, -1);
    EXPECT_FALSE(p2->shieldActive);
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(p2->trapped);
}

// A state in which a power-up must do nothing.
enum class Before {
    // The role alone must refuse here, as player 2 is defending and asks for an attacker's
    // power-up.
    Nothing,
    OpponentTrapped,
    // Reached through three flinches of the defender instead of the trap power-up; both ways set
    // the same trapped flag.
    OpponentChained,
    AttackerSlapping,
    Paused,
    ChangingSides
};

// One row of the table: `name` becomes the test's suffix, `player` is 1 or 2, and `type` indexes
// both the counters and the method table in the test, so it must stay within 0 to 3.
struct Refusal {
    const char* name;
    int player;
    int type;
    Before before;
};

class RefusalTest : public PowerUpTest, public ::testing::WithParamInterface<Refusal> {
  protected:
    // Brings a freshly begun match into the wanted state. It returns void because the ASSERT
    // macros can only be used in such a function.
    void Arrange(Before before) {
        switch (before) {
        case Before::Nothing:
            break;
        case Before::OpponentTrapped:
            p1->Trap();
            ASSERT_TRUE(p2->trapped);
            // Only the opponent's state may refuse the second trap.
            CounterOf(p1, PowerUpCounter::TrapType)->powerUpReady = true;
            break;
        case Before::OpponentChained:
            for (int i = 0; i < 3; ++i) {
                const float t = TapPlayer(2);
                StepTo(t + ChickenGiven);
            }
            ASSERT_TRUE(p2->trapped);
            break;
        case Before::AttackerSlapping:
            // No frames are stepped after the tap, so the slap is still under way when the trap is
            // tried.
            TapPlayer(1);
            ASSERT_TRUE(p1->madeMove);
            break;
        case Before::Paused:
            Manager()->PauseGame();
            ASSERT_TRUE(Manager()->Paused());
            break;
        case Before::ChangingSides:
            Manager()->ChangeSides();
            // Ten frames leave the change of sides still running, which the "refused" cue expected
            // later depends on.
            Step(10);
            break;
        }
    }
};

TEST_P(RefusalTest, DoesNothing) {
    const Refusal& c = GetParam();
    ASSERT_TRUE(Begin());
    Arrange(c.before);
    PlayerControls* p = c.player == 1 ? p1 : p2;
    PlayerControls* other = p->enemy;
    // Read after Arrange, since the arrangement may itself have trapped the opponent; only what
    // the refused call changes may count.
    const int score = other->playerScore;
    const bool otherTrapped = other->trapped;
    const bool otherCanMove = other->canAttackOrDefend;
    const bool wasReady = CounterOf(p, c.type)->powerUpReady;
    const bool wasArmed = p->nextHitDoubleSlap;
    size_t mark = TraceMark();

    // The order must match the type numbers 0 to 3. Calling the methods directly goes past the
    // buttons, so the conditions inside the methods have to do the refusing.
    void (PlayerControls::*const ops[4])() = {&PlayerControls::DoubleSlap, &PlayerControls::Trap,
                                              &PlayerControls::MinusOnePoint,
                                              &PlayerControls::Shield};
    (p->*ops[c.type])();

    // A press that only the change of sides refuses is felt (the player is told to wait);
    // the other refusals follow from the role or a pop-up on the screen.
    EXPECT_EQ(CuesSince(mark), c.before == Before::ChangingSides
                                   ? std::vector<std::string>{"refused"}
                                   : std::vector<std::string>{});
    // A refused press must not start a cool-down. The earlier value is compared instead of true
    // because a counter whose group has not been on screen is not ready yet, as with player 2's
    // double slap.
    EXPECT_EQ(CounterOf(p, c.type)->powerUpReady, wasReady);
    EXPECT_EQ(p->nextHitDoubleSlap, wasArmed);
    EXPECT_FALSE(p->shieldActive);
    EXPECT_EQ(other->playerScore, score);
    EXPECT_EQ(other->trapped, otherTrapped);
    EXPECT_EQ(other->canAttackOrDefend, otherCanMove);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, RefusalTest,
    ::testing::Values(Refusal{"DoubleSlapWhileDefending", 2, 0, Before::Nothing},
                      Refusal{"TrapWhileDefending", 2, 1, Before::Nothing},
                      Refusal{"TrapOnATrappedHand", 1, 1, Before::OpponentTrapped},
                      Refusal{"TrapOnAChainedHand", 1, 1, Before::OpponentChained},
                      Refusal{"TrapWhileTheAttackerSlaps", 1, 1, Before::AttackerSlapping},
                      Refusal{"DoubleSlapWhilePaused", 1, 0, Before::Paused},
                      Refusal{"TrapWhilePaused", 1, 1, Before::Paused},
                      Refusal{"MinusOnePointWhilePaused", 2, 2, Before::Paused},
                      Refusal{"ShieldWhilePaused", 2, 3, Before::Paused},
                      Refusal{"DoubleSlapWhileChangingSides", 1, 0, Before::ChangingSides},
                      Refusal{"TrapWhileChangingSides", 1, 1, Before::ChangingSides},
                      Refusal{"MinusOnePointWhileChangingSides", 2, 2, Before::ChangingSides},
                      Refusal{"ShieldWhileChangingSides", 2, 3, Before::ChangingSides}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerUpTest, SpentButtonTakesNoPressUntilItsCoolDownIsOver) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    ASSERT_EQ(p1->playerScore, -1);
    // The button is spent, so this tap must change nothing; if it were accepted the score would be
    // -2.
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    EXPECT_EQ(p1->playerScore, -1);
}

TEST_F(PowerUpTest, FillGrowsLinearlyAndTheButtonIsReadyWhenItIsFull) {
    ASSERT_TRUE(Begin());
    PowerUpCounter* counter = CounterOf(p2, PowerUpCounter::MinusOnePointType);
    const float length = counter->powerUpTime;
    ASSERT_GT(length, 2);
    // Landed slaps keep player 2 defending for the whole cool-down.
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    const float used = Now();
    EXPECT_FLOAT_EQ(FillOf(p2, PowerUpCounter::MinusOnePointType), 0);

    for (float share : {0.25f, 0.5f, 0.75f}) {
        // The loop stops at or after the asked share, so the expected fill comes from the time
        // really passed. With a length of 20 seconds, the first stop is at about 5 and the fill
        // about 0.25.
        SlapOnWhile([&] { return Now() < used + share * length; });
        EXPECT_NEAR(FillOf(p2, PowerUpCounter::MinusOnePointType), (Now() - used) / length, 1e-4f);
        EXPECT_TRUE(ButtonSpent(p2, PowerUpCounter::MinusOnePointType));
    }
    SlapOnWhile([&] { return !counter->powerUpReady; });
    EXPECT_GT(Now(), used + length);
    // The first frame past the end comes at most one step after it; the other half step leaves
    // room for rounding.
    EXPECT_LT(Now(), used + length + 1.5f * FrameStep);
    EXPECT_FLOAT_EQ(FillOf(p2, PowerUpCounter::MinusOnePointType), 0);
    EXPECT_TRUE(ButtonReady(p2, PowerUpCounter::MinusOnePointType));
    // Proves that player 2 defended throughout, so no change of sides interrupted the measured
    // cool-down.
    EXPECT_EQ(ChangeSidesCalls(), 0);
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    EXPECT_FALSE(counter->powerUpReady) << "usable again";
}

// An attacker's cool-down only runs during its owner's attack. If, say, 20 seconds are needed and
// 5 pass before the timer runs out, 15 remain through the whole defence turn and are counted down
// afterwards.
TEST_F(PowerUpTest, AttackCoolDownWaitsOutTheDefenceTurn) {
    ASSERT_TRUE(Begin());
    PowerUpCounter* counter = CounterOf(p1, PowerUpCounter::TrapType);
    TapPowerUp(p1, PowerUpCounter::TrapType);
    const float used = Now();
    // Player 1's timer runs out, then player 2 attacks for a while.
    StepTo(p1->timerStartTime + GameplayManager::attackTimer);
    // Taken before the change of sides is finished, because the countdown stops when the timer
    // runs out and the change itself must not shorten it.
    const float frozenAt = Now();
    FinishChangeOfSides();
    const float left = counter->RemainingTime();
    EXPECT_NEAR(left, counter->powerUpTime - (frozenAt - used), 1e-4f);
    for (int i = 0; i < 4; ++i) {
        const float t = TapPlayer(2);
        StepTo(t + ExchangeEnd);
    }
    EXPECT_FLOAT_EQ(counter->RemainingTime(), left);
    EXPECT_FALSE(counter->powerUpReady);

    // Player 1 attacks again: the cool-down ends `left` seconds later, not sooner.
    MissAndChangeSides();
    const float resumed = Now();
    // The extra second bounds the loop, so a counter that never gets ready fails the checks below
    // instead of hanging the test.
    SlapOnWhile([&] { return !counter->powerUpReady && Now() < resumed + left + 1; });
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_TRUE(counter->powerUpReady);
    EXPECT_GT(Now(), resumed + left);
    EXPECT_LT(Now(), resumed + left + 1.5f * FrameStep);
    EXPECT_TRUE(ButtonReady(p1, PowerUpCounter::TrapType));
}

TEST_F(PowerUpTest, DoubleSlapReadyAgainPutsItsEffectAway) {
    ASSERT_TRUE(Begin());
    PowerUpCounter* counter = CounterOf(p1, PowerUpCounter::DoubleSlapType);
    // Shortened before the tap, because the press starts the countdown from this value.
    counter->powerUpTime = 1.5f;
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    engine::ParticleSystem* effect = DoublePointsOf(p1);
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 2);
    // The effect goes away in two stages: the slap's decision stops it playing but leaves its
    // object active, and the end of the cool-down deactivates the object.
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_TRUE(effect->GetObject()->ActiveSelf());
    while (!counter->powerUpReady) {
        Step();
    }
    EXPECT_FALSE(effect->GetObject()->ActiveSelf());
    // Looping has to be back on by now, or the next arming would show an effect that runs out by
    // itself.
    EXPECT_TRUE(effect->looping);
    // Armed again, the effect shows again.
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    EXPECT_TRUE(effect->IsPlaying());
}

// No slap is made during the cool-down, so the shield ends by time alone. The object and the flag
// must drop together, and the slap afterwards shows it by scoring.
TEST_F(PowerUpTest, ShieldDropsWhenItsCoolDownEnds) {
    ASSERT_TRUE(Begin());
    PowerUpCounter* counter = CounterOf(p2, PowerUpCounter::ShieldType);
    counter->powerUpTime = 2;
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    ASSERT_TRUE(p2->shieldActive);
    while (!counter->powerUpReady) {
        Step();
    }
    EXPECT_FALSE(p2->shieldGameObject->ActiveSelf());
    EXPECT_FALSE(p2->shieldActive) << "a hidden shield would still absorb the next slap";
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 1);
}

TEST_F(PowerUpTest, ComputersButtonsStayDimmedAndDeadForTheWholeMatch) {
    ASSERT_TRUE(Begin(0, 1, 1));
    // Run once in each role. A counter that has not started yet is left out of the ready check, so
    // the first run covers the readiness of the defender's pair only and the second that of all
    // four.
    auto expectDead = [&] {
        for (int type = 0; type < 4; ++type) {
            SCOPED_TRACE("type " + std::to_string(type));
            PowerUpCounter* counter = CounterOf(p2, type);
            EXPECT_TRUE(ButtonSpent(p2, type));
            EXPECT_EQ(counter->player, nullptr);
            if (counter->Started()) {
                EXPECT_TRUE(counter->powerUpReady) << "no cool-down ever runs";
            }
        }
    };
    expectDead();
    const int score = p1->playerScore;
    size_t mark = TraceMark();
    // Both types fit the defending role, so it is the missing player on the counter, not the role,
    // that makes these taps do nothing.
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    EXPECT_EQ(p1->playerScore, score);
    EXPECT_FALSE(p2->shieldActive);
    EXPECT_EQ(CuesSince(mark), std::vector<std::string>{});

    // Through the computer's own attack and back.
    StepTo(p1->timerStartTime + GameplayManager::attackTimer);
    FinishChangeOfSides();
    ASSERT_TRUE(p2->isAttacking);
    Step(30);
    // The computer is attacking now, so its role would allow a trap; the button must still be
    // dead.
    TapPowerUp(p2, PowerUpCounter::TrapType);
    EXPECT_FALSE(p1->trapped);
    expectDead();
    for (int type = 0; type < 4; ++type) {
        EXPECT_TRUE(CounterOf(p2, type)->Started()) << "both groups have been on screen";
    }
    // Player 1's own buttons are live.
    EXPECT_TRUE(ButtonReady(p1, PowerUpCounter::ShieldType));
}

} // namespace
} // namespace game::testing
