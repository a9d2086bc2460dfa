// The holes a player finds by trying the rules against each other: chains and a pull-away in
// either order, presses after the winning slap, the application pausing during a move, and a
// continue after Restart or Menu was chosen. Each is played in the real "Level" scene with the
// taps and keys a player would use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/input.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

class WatertightTest : public MatchTest {
  protected:
    void PressKeyAt(float t, const char* code) {
        StepToFrameBefore(t);
        PressKey(code);
    }
    // A tap at a point of the reference screen, as the command line's --tap gives it.
    void TapPointAt(float t, float x, float y) { TapAt(t, {x, y}); }
};

// --- A chained hand never pulls away ------------------------------------------------------

// The defender (player 2, top half) and the Trap (player 1's W) in every order, then the
// attacker's slap: the slap lands, the chained hand plays only "PlayerTrapped" after the
// chains, no pull-away is under way and no chicken is given.
struct ChainOrder {
    const char* name;
    float flinch;  // player 2 taps its half (< 0: not at all)
    float trap;    // player 1 presses W
    float flinch2; // player 2 taps again (< 0: not at all)
    float slap;    // player 1 taps its half
};

class ChainOrderTest : public WatertightTest, public ::testing::WithParamInterface<ChainOrder> {};

TEST_P(ChainOrderTest, TheSlapLandsOnTheChainedHand) {
    const ChainOrder& c = GetParam();
    ASSERT_TRUE(Begin());
    const float base = 1.0f;
    StepTo(base - 0.5f);
    struct Press {
        float at;
        std::function<void()> press;
        bool trap = false;
    };
    std::vector<Press> presses;
    if (c.flinch >= 0) {
        presses.push_back({base + c.flinch, [&] { TapPointAt(base + c.flinch, 540, 420); }});
    }
    presses.push_back({base + c.trap, [&] { PressKeyAt(base + c.trap, "KeyW"); }, true});
    if (c.flinch2 >= 0) {
        presses.push_back({base + c.flinch2, [&] { TapPointAt(base + c.flinch2, 540, 420); }});
    }
    std::stable_sort(presses.begin(), presses.end(),
                     [](const Press& a, const Press& b) { return a.at < b.at; });
    size_t afterTrap = 0;
    for (const Press& p : presses) {
        p.press();
        if (p.trap) {
            ASSERT_TRUE(p2->trapped) << "the Trap took";
            afterTrap = TraceMark();
            EXPECT_FALSE(p2->madeMove) << "no pull-away is under way once the chains are on";
        }
    }
    StepToFrameBefore(base + c.slap);
    EXPECT_TRUE(p1->canAttackOrDefend) << "the attacker may slap the chained hand";
    EXPECT_EQ(p2->chickenCounter, 0) << "an undone pull-away earns no chicken";
    TapPointAt(base + c.slap, 540, 1500);
    const float slapAt = Now();
    StepTo(slapAt + Decision);
    EXPECT_EQ(p1->playerScore, 1) << "the slap lands";
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", afterTrap), 0);
    StepTo(slapAt + ExchangeEnd);
    EXPECT_EQ(ChangeSidesCalls(), 0);
    EXPECT_FALSE(p2->trapped) << "the landed slap frees the hand";
    EXPECT_TRUE(BothFree(p1, p2));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ChainOrderTest,
    ::testing::Values(
        // The command of the report: flinch, Trap 0.1 s later, flinch again, slap.
        ChainOrder{"FlinchThenTrapThenFlinchAgain", 0.0f, 0.1f, 0.9f, 1.0f},
        ChainOrder{"TrapInTheSameMomentAsTheFlinch", 0.0f, 0.0f, -1, 0.6f},
        ChainOrder{"TrapJustBeforeTheFlinchLooks", 0.0f, 0.18f, -1, 0.6f},
        ChainOrder{"TrapThenFlinch", -1, 0.0f, 0.3f, 0.35f},
        ChainOrder{"TrapThenFlinchAndSlapTogether", -1, 0.0f, 0.5f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// The same for chains earned by three chickens: taps of the chained hand never pull away,
// whether the attacker is free or the pause gave the hand its move back.
TEST_F(WatertightTest, ThreeChickensChainTheHandForGood) {
    ASSERT_TRUE(Begin());
    for (int i = 0; i < 3; ++i) {
        const float t = TapPlayer(2);
        StepTo(t + ChickenGiven);
    }
    ASSERT_TRUE(p2->trapped);
    Manager()->PauseGame();
    Step(30);
    Manager()->ContinueGame();
    StepTo(Now() + ContinueLock);
    const size_t mark = TraceMark();
    for (int i = 0; i < 3; ++i) {
        TapPlayer(2);
        Step(10);
    }
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), 3);
    EXPECT_FALSE(TraceHas("cue dodge", mark));
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    EXPECT_EQ(p1->playerScore, 1);
}

// --- Nothing changes the match once the winning slap has settled -------------------------

enum class Who { Winner, Loser };
struct LatePress {
    const char* name;
    Who who;
    int powerUp;     // powerUpType, or -1 for the player's half of the screen
    const char* key; // a key instead of a tap (nullptr: tap)
};

class AfterTheWinTest : public WatertightTest,
                        public ::testing::WithParamInterface<std::tuple<LatePress, bool>> {};

TEST_P(AfterTheWinTest, NoPressChangesTheMatch) {
    const LatePress& c = std::get<0>(GetParam());
    const bool popUpUp = std::get<1>(GetParam());
    ASSERT_TRUE(Begin());
    // Player 1 has 9 and slaps for the win; player 2 used its Minus One Point early, so that
    // the defence buttons are a mix of spent and ready, with a cool-down running.
    p1->playerScore = 9;
    TapPowerUp(p2, PowerUpCounter::MinusOnePointType);
    p1->playerScore = 9;
    p1->playerScoreText->SetText("9");
    Step(30);
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    ASSERT_EQ(p1->playerScore, 10);
    ASSERT_TRUE(Manager()->MatchDecided());
    if (popUpUp) {
        StepTo(t0 + ExchangeEnd + 0.5f);
        ASSERT_EQ(Winners(), std::vector<std::string>{"Player1"});
    } else {
        Step(6); // between the settled slap and the pop-up
        ASSERT_TRUE(Winners().empty());
    }

    PlayerControls* presser = c.who == Who::Winner ? p1 : p2;
    std::vector<float> remaining;
    std::vector<bool> ready;
    for (PlayerControls* p : {p1, p2}) {
        for (int type = 0; type < 4; ++type) {
            PowerUpCounter* counter = CounterOf(p, type);
            remaining.push_back(counter->RemainingTime());
            ready.push_back(counter->powerUpReady);
        }
    }
    const float fill = FillOf(p2, PowerUpCounter::MinusOnePointType);
    const size_t mark = TraceMark();
    if (c.key) {
        PressKey(c.key);
    } else if (c.powerUp >= 0) {
        engine::Object* button = ButtonObjectOf(presser, c.powerUp);
        if (button->ActiveInHierarchy()) {
            Tap(CentreOf(button->Path()));
        }
    } else {
        Tap(HalfOf(presser == p1 ? 1 : 2));
    }
    Step(90);

    EXPECT_EQ(p1->playerScore, 10);
    EXPECT_EQ(p1->playerScoreText->GetText(), "10");
    EXPECT_EQ(p2->playerScore, 0);
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_FALSE(p2->shieldActive);
    EXPECT_FALSE(p2->trapped);
    EXPECT_FALSE(Manager()->Paused());
    size_t i = 0;
    for (PlayerControls* p : {p1, p2}) {
        for (int type = 0; type < 4; ++type, ++i) {
            PowerUpCounter* counter = CounterOf(p, type);
            EXPECT_EQ(counter->powerUpReady, ready[i]) << p->playerName << " power-up " << type;
            EXPECT_FLOAT_EQ(counter->RemainingTime(), remaining[i])
                << p->playerName << " power-up " << type << ": the cool-down stood still";
        }
    }
    EXPECT_FLOAT_EQ(FillOf(p2, PowerUpCounter::MinusOnePointType), fill);
    for (const char* cue :
         {"minusPoint", "shieldActivate", "doubleSlapActivate", "trapActivate", "dodge", "slap"}) {
        EXPECT_FALSE(TraceHas(std::string("cue ") + cue, mark)) << cue;
    }
    EXPECT_EQ(PlayCount(p1->playerControlesAnimator, "PlayerAttack", mark), 0);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerRetreat", mark), 0);
    EXPECT_EQ(PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark), 0);
    StepTo(t0 + ExchangeEnd + 1);
    EXPECT_EQ(Winners(), std::vector<std::string>{"Player1"});
}

INSTANTIATE_TEST_SUITE_P(
    Presses, AfterTheWinTest,
    ::testing::Combine(::testing::Values(
                           // The report: the loser's Minus One Point key takes the winner to 9.
                           LatePress{"LoserMinusOnePointKey", Who::Loser, -1, "KeyO"},
                           LatePress{"LoserShieldKey", Who::Loser, -1, "KeyL"},
                           LatePress{"LoserMinusOnePointTap", Who::Loser,
                                     PowerUpCounter::MinusOnePointType, nullptr},
                           LatePress{"LoserShieldTap", Who::Loser, PowerUpCounter::ShieldType,
                                     nullptr},
                           LatePress{"WinnerDoubleSlapKey", Who::Winner, -1, "KeyQ"},
                           LatePress{"WinnerTrapKey", Who::Winner, -1, "KeyW"},
                           LatePress{"WinnerSlapKey", Who::Winner, -1, "Space"},
                           LatePress{"LoserPullAwayKey", Who::Loser, -1, "Enter"},
                           LatePress{"WinnerTap", Who::Winner, -1, nullptr},
                           LatePress{"LoserTap", Who::Loser, -1, nullptr},
                           LatePress{"PauseKey", Who::Winner, -1, "KeyP"}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_PopUpUp" : "_BeforeThePopUp");
    });

// The attack timer stands still under the game-over pop-up: the decided match never changes
// sides.
TEST_F(WatertightTest, TheAttackTimerStopsWhenTheMatchIsDecided) {
    ASSERT_TRUE(Begin());
    p1->playerScore = 9;
    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    ASSERT_TRUE(Manager()->MatchDecided());
    StepTo(t0 + 10);
    EXPECT_EQ(ChangeSidesCalls(), 0) << "no change of sides under the game-over pop-up";
    EXPECT_TRUE(p1->isAttacking);
}

// --- A pause the application asks for is never lost ----------------------------------------

enum class Busy { AttackerSlaps, DefenderPullsAway, DefenderChickens, SidesChange, Continuing };
struct AppPauseCase {
    const char* name;
    Busy busy;
};

class AppPauseTest : public WatertightTest, public ::testing::WithParamInterface<AppPauseCase> {};

TEST_P(AppPauseTest, ComesInTheFirstFrameItIsAllowed) {
    ASSERT_TRUE(Begin());
    switch (GetParam().busy) {
    case Busy::AttackerSlaps:
        TapPlayer(1);
        break;
    case Busy::DefenderPullsAway: {
        const float d = TapPlayer(2);
        TapPlayerAt(1, d + 0.05f); // a dodge: the sides change after it
        break;
    }
    case Busy::DefenderChickens:
        TapPlayer(2);
        break;
    case Busy::SidesChange:
        Manager()->ChangeSides();
        Step();
        break;
    case Busy::Continuing:
        Manager()->PauseGame();
        Step(30);
        Manager()->ContinueGame();
        Step();
        break;
    }
    Step(3);
    ASSERT_FALSE(Manager()->PauseAllowed());
    engine->ApplicationPause(true);
    EXPECT_FALSE(Manager()->Paused()) << "refused for now";
    EXPECT_TRUE(Manager()->PauseWanted());
    // The application comes back before the pause may start: the players may still be
    // looking away, so the pause still comes.
    Step();
    engine->ApplicationPause(false);
    const float asked = Now();
    // After every frame: either the pause is still not allowed, or it has come.
    bool paused = false;
    while (!paused && Now() < asked + 5) {
        Step();
        paused = Manager()->Paused();
        if (!paused) {
            ASSERT_FALSE(BothFree(p1, p2) && Manager()->canPause)
                << "a frame ended with the pause allowed but not taken, at " << Now();
        }
    }
    ASSERT_TRUE(paused) << "the pause never came";
    EXPECT_TRUE(Manager()->pausePopup2Players->ActiveSelf());
    EXPECT_FALSE(p1->canAttackOrDefend || p2->canAttackOrDefend);
    EXPECT_FALSE(Manager()->PauseWanted());
    // Nothing continues it by itself, and a continue plays on with nothing lost.
    Step(300);
    EXPECT_TRUE(Manager()->Paused());
    Manager()->ContinueGame();
    StepTo(Now() + ContinueLock);
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_FALSE(Manager()->Paused());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AppPauseTest,
    ::testing::Values(AppPauseCase{"WhileTheAttackerSlaps", Busy::AttackerSlaps},
                      AppPauseCase{"WhileTheDefenderDodges", Busy::DefenderPullsAway},
                      AppPauseCase{"WhileTheDefenderEarnsAChicken", Busy::DefenderChickens},
                      AppPauseCase{"WhileTheSidesChange", Busy::SidesChange},
                      AppPauseCase{"WhileTheMatchComesBack", Busy::Continuing}),
    [](const auto& info) { return std::string(info.param.name); });

// A wanted pause is dropped when there is no match to pause any more.
TEST_F(WatertightTest, AppPauseDuringTheWinningSlapShowsOnlyTheGameOverPopUp) {
    ASSERT_TRUE(Begin());
    p1->playerScore = 9;
    const float t0 = TapPlayer(1);
    engine->ApplicationPause(true);
    StepTo(t0 + ExchangeEnd + 2);
    EXPECT_EQ(Winners(), std::vector<std::string>{"Player1"});
    EXPECT_FALSE(Manager()->Paused());
    EXPECT_FALSE(Manager()->pausePopup2Players->ActiveSelf());
}

// --- Once Restart or Menu is chosen nothing resumes the match -----------------------------

struct LeaveCase {
    const char* name;
    const char* leaveKey; // T (Restart) or M (Menu) on the pause pop-up
    const char* scene;    // where the curtain goes
    int resume;           // 0: the P key, 1: Escape, 2: the Continue button, 3: the application
};

class LeaveTest : public WatertightTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, NothingResumesTheMatch) {
    const LeaveCase& c = GetParam();
    ASSERT_TRUE(Begin());
    // The report: P at 1 s, T at 1.5 s, P at 1.6 s, a slap at 2.5 s.
    PressKeyAt(1.0f, "KeyP");
    ASSERT_TRUE(Manager()->Paused());
    PressKeyAt(1.5f, c.leaveKey);
    ASSERT_TRUE(Manager()->Leaving());
    StepToFrameBefore(1.6f);
    switch (c.resume) {
    case 0:
        PressKey("KeyP");
        break;
    case 1:
        PressKey("Escape");
        break;
    case 2: {
        engine::Object* button =
            engine->Find("Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton");
        ASSERT_NE(button, nullptr);
        Tap(CentreOf(button->Path()));
        Step();
        break;
    }
    default:
        Manager()->ContinueGame();
        engine->ApplicationPause(false);
        engine->ApplicationPause(true);
        break;
    }
    const size_t mark = TraceMark();
    StepToFrameBefore(2.5f);
    EXPECT_TRUE(Manager()->Paused()) << "the match stays paused behind the curtain";
    PressKey("Space");
    TapPlayer(1);
    TapPlayer(2);
    Step(20);
    EXPECT_FALSE(p1->madeMove || p2->madeMove);
    EXPECT_EQ(p1->playerScore, 0);
    EXPECT_FALSE(TraceHas("cue slap", mark));
    EXPECT_FALSE(TraceHas("cue hidePopup", mark));
    // The curtain goes where it was sent.
    for (int i = 0; i < 600 && engine->ActiveSceneName() == "Level" &&
                    GameplayManager::gameplayManager.Get() == Manager();
         ++i) {
        Step();
    }
    EXPECT_TRUE(TraceHas(std::string("scene ") + c.scene, mark));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveTest,
    ::testing::Values(LeaveCase{"RestartThenP", "KeyT", "Level", 0},
                      LeaveCase{"RestartThenEscape", "KeyT", "Level", 1},
                      LeaveCase{"RestartThenContinueButton", "KeyT", "Level", 2},
                      LeaveCase{"MenuThenP", "KeyB", "MainScene", 0},
                      LeaveCase{"MenuThenContinueCall", "KeyB", "MainScene", 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace game::testing
