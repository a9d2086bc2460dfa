// Whole matches in the real scenes, played by scripted taps from the first exchange to the
// game-over pop-up, and out of the match through the loading curtain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "game/match/player_ai.hpp"
#include "game/menus/menu.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Plays matches through to the game-over pop-up and leaves them by its buttons, by the pause
// pop-up or by a scene load that fails. PlayToTheEnd supplies the taps, Press works the buttons
// and StepUntilScene waits for the scene behind the curtain. The curtain closes for 1.5 s before
// the scene changes, and GlobalVariables::playLoadingDepart carries over to the next scene the
// order to open it again. A reload gives the same scene name, so those tests recognise it by a new
// match controller. Player pointers taken before a reload must be fetched again.
class MatchFlowTest : public MatchTest {
  protected:
    // Taps the attacker whenever both hands are free, until the match is over. Every
    // `dodgeEvery`-th exchange the defender pulls away first (a two-player match only), so
    // the sides change now and then. False (with a failure) when no game-over comes.
    bool PlayToTheEnd(int dodgeEvery, float limit = 600) {
        int exchange = 0;
        while (Winners().empty()) {
            // The limit is compared with the engine's clock, not with the time since this call,
            // and stops a match that never produces a winner from looping forever.
            if (Now() > limit) {
                ADD_FAILURE() << "no winner after " << limit << " s: " << p1->playerScore << " to "
                              << p2->playerScore;
                return false;
            }
            // Frames spent waiting are not counted as exchanges, so the dodge rhythm depends on
            // attacks alone.
            if (!BothFree(p1, p2) || (!p1->isAttacking && GlobalVariables::aiMatch)) {
                // The computer attacks on its own; player 1 never pulls away.
                Step();
                continue;
            }
            const int attacker = p1->isAttacking ? 1 : 2;
            ++exchange;
            // With 4, exchanges 4, 8 and 12 are dodges. Zero turns dodging off, and testing it
            // first also keeps the remainder from dividing by zero.
            if (dodgeEvery > 0 && exchange % dodgeEvery == 0) {
                // 3 - attacker is the other player: 1 gives 2 and 2 gives 1. The attack comes 0.05
                // s after the defender's tap, so the hand is already on its way out.
                const float defend = TapPlayer(3 - attacker);
                TapPlayerAt(attacker, defend + 0.05f);
            } else {
                TapPlayer(attacker);
            }
        }
        return true;
    }
    // A missing pop-up gives null, which Press turns into a test failure.
    engine::Object* PopUpButton(engine::Object* popUp, const std::string& name) const {
        return popUp ? popUp->Find("AnimationHolder/" + name) : nullptr;
    }
    // Presses a control as a finger does and lets its click through.
    void Press(engine::Object* control) {
        // These assertions leave only Press; the calling test carries on after a failure.
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->ActiveInHierarchy()) << control->Path();
        Tap(CentreOf(control->Path()));
        Step();
    }
    // Steps before it looks, so a scene that is already active is reported after one frame. It
    // therefore cannot detect a reload of the current scene.
    bool StepUntilScene(const std::string& name, float seconds) {
        const float until = Now() + seconds;
        while (Now() < until) {
            Step();
            if (engine->ActiveSceneName() == name) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(MatchFlowTest, TwoPlayersPlayToTheGameOverAndGoBackToTheMainMenu) {
    ASSERT_TRUE(Begin());
    ASSERT_TRUE(PlayToTheEnd(4));
    const std::string winner = Winners().front();
    PlayerControls* won = winner == "Player1" ? p1 : p2;
    PlayerControls* lost = won->enemy;
    // The match ends with the first score above 9, so the loser must still be at 9 or less.
    EXPECT_GT(won->playerScore, 9);
    EXPECT_LE(lost->playerScore, 9);
    EXPECT_GT(ChangeSidesCalls(), 1);
    EXPECT_EQ(Winners().size(), 1u);
    EXPECT_EQ(TraceCount("cue winnerSound"), 1);
    EXPECT_EQ(TraceCount("cue loserSound"), 0);

    engine::Object* popUp = Manager()->gameFinishedPopup;
    ASSERT_EQ(popUp, engine->Find("Canvas/Popups/GameFinishedPopup"));
    EXPECT_TRUE(popUp->ActiveSelf());
    ASSERT_NE(popUp->GetComponent<Menu>(), nullptr);
    EXPECT_TRUE(popUp->GetComponent<Menu>()->IsOpen());
    Step(60);
    // The winner's half shows the win, the loser's the loss.
    const std::string winnerHalf = winner == "Player1" ? "Player1Result" : "Player2Result";
    const std::string loserHalf = winner == "Player1" ? "Player2Result" : "Player1Result";
    EXPECT_TRUE(popUp->Find("AnimationHolder/" + winnerHalf + "/Win")->ActiveSelf());
    EXPECT_TRUE(popUp->Find("AnimationHolder/" + loserHalf + "/Lose")->ActiveSelf());
    EXPECT_FALSE(popUp->Find("AnimationHolder/" + loserHalf + "/Win")->ActiveSelf());

    // The match is over: no move, no pause.
    TapPlayer(1);
    TapPlayer(2);
    // Called directly, without the pause button, so that the controller itself has to refuse.
    Manager()->PauseGame();
    EXPECT_FALSE(Manager()->Paused());

    size_t mark = TraceMark();
    Press(PopUpButton(popUp, "MenuButton"));
    const float pressed = Now();
    // The flag is raised at the press, outlives the scene change and is cleared once the curtain
    // has opened in the new scene, as the last check of this test confirms.
    EXPECT_TRUE(GlobalVariables::playLoadingDepart);
    EXPECT_EQ(TraceCount("anim Canvas/LoadingHolder/AnimationHolder LoadingArrive", mark), 1);
    EXPECT_EQ(TraceCount("cue loadingArrive", mark), 1);
    // A second press while the curtain closes changes nothing.
    Press(PopUpButton(popUp, "RematchButton"));
    // The capital L matches the animation's trace line and not the cue "loadingArrive", so the
    // count stays at one.
    EXPECT_EQ(TraceCount("LoadingArrive", mark), 1);

    // Stops two frames short of the full 1.5 s to show that the old scene stays until the curtain
    // is closed.
    StepTo(pressed + 1.5f - 2 * FrameStep);
    EXPECT_EQ(engine->ActiveSceneName(), "Level") << "the curtain closes for 1.5 s first";
    ASSERT_TRUE(StepUntilScene("MainScene", 1));
    Step(2);
    EXPECT_EQ(TraceCount("anim Canvas/LoadingHolder/AnimationHolder LoadingDepart", mark), 1);
    EXPECT_EQ(TraceCount("cue loadingDepart", mark), 1);
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);
}

TEST_F(MatchFlowTest, RematchReplaysTheMatchBehindTheCurtain) {
    ASSERT_TRUE(Begin());
    p1->playerScore = 9;
    const float t0 = TapPlayer(1);
    StepTo(t0 + ExchangeEnd);
    ASSERT_EQ(Winners(), std::vector<std::string>{"Player1"});
    // Kept only to compare addresses. Both scenes are called "Level", so a different controller is
    // the sign that the match was loaded anew.
    const GameplayManager* finished = Manager();
    size_t mark = TraceMark();
    Press(PopUpButton(Manager()->gameFinishedPopup, "RematchButton"));
    const float pressed = Now();
    StepTo(pressed + 1.5f - 2 * FrameStep);
    ASSERT_EQ(Manager(), finished);
    int frames = 0;
    // Allows ten frames for the change, and the checks after it fail if the old controller is
    // still there.
    while (Manager() == finished && frames++ < 10) {
        Step();
    }
    ASSERT_NE(Manager(), nullptr);
    EXPECT_NE(Manager(), finished);
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
    EXPECT_EQ(TraceCount("cue loadingDepart", mark), 1);
    EXPECT_EQ(TraceCount("anim Canvas/LoadingHolder/AnimationHolder LoadingDepart", mark), 1);
    // The old pointers belong to the scene that has gone, so both players are looked up again
    // before they are read.
    p1 = Player(1);
    p2 = Player(2);
    Step();
    EXPECT_EQ(p1->playerScore, 0);
    EXPECT_TRUE(p1->isAttacking);
    EXPECT_TRUE(BothFree(p1, p2));
}

TEST_F(MatchFlowTest, RestartFromThePausePopUp) {
    ASSERT_TRUE(Begin());
    Press(engine->Find("Canvas/MatchMenu/PauseButton"));
    ASSERT_TRUE(Manager()->Paused());
    Step(30);
    const GameplayManager* paused = Manager();
    Press(PopUpButton(Manager()->pausePopup2Players, "RestartButton"));
    // 1.6 s covers the curtain's 1.5 s, so the restart must also run when it is asked for from a
    // paused match.
    StepTo(Now() + 1.6f);
    EXPECT_NE(Manager(), paused);
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
}

TEST_F(MatchFlowTest, OnePlayerPlaysTheComputerToTheGameOver) {
    MakeEngine(11);
    ASSERT_TRUE(Begin(0, 1, 1));
    PlayerAI* ai = p2->GetObject()->GetComponent<PlayerAI>();
    ASSERT_NE(ai, nullptr);
    const int difficulty = ai->difficulty;
    // No scripted dodges here, because the computer decides for itself when to pull away.
    ASSERT_TRUE(PlayToTheEnd(0));
    EXPECT_EQ(ai->difficulty, difficulty) << "one difficulty for the whole match";
    EXPECT_GT(p2->playerScore + p1->playerScore, 9);
    EXPECT_GT(ChangeSidesCalls(), 0) << "the computer escaped or attacked at least once";

    engine::Object* popUp = Manager()->gameFinishedPopup;
    ASSERT_EQ(popUp, engine->Find("Canvas/Popups/GameFinishedPopupOnePlayer"));
    EXPECT_TRUE(popUp->ActiveSelf());
    // Find from the engine sees active objects only, so null means that the two-player pop-up is
    // not showing.
    EXPECT_FALSE(engine->Find("Canvas/Popups/GameFinishedPopup"));
    // Either side may win this match, so the expected sound and panel follow from the actual
    // winner.
    const bool playerWon = Winners().front() == "Player1";
    EXPECT_EQ(TraceCount("cue winnerSound"), playerWon ? 1 : 0);
    EXPECT_EQ(TraceCount("cue loserSound"), playerWon ? 0 : 1);
    Step(60);
    EXPECT_EQ(popUp->Find("AnimationHolder/Result/Win")->ActiveSelf(), playerWon);
    EXPECT_EQ(popUp->Find("AnimationHolder/Result/Lose")->ActiveSelf(), !playerWon);

    Press(PopUpButton(popUp, "MenuButton"));
    EXPECT_TRUE(StepUntilScene("MainScene", 2));
}

TEST_F(MatchFlowTest, ComputerWinsAgainstAPlayerWhoNeverSlaps) {
    MakeEngine(2);
    ASSERT_TRUE(Begin(0, 1, 1));
    // Player 1 lets its attack time run out every turn; the computer slaps on.
    while (Winners().empty()) {
        Step();
        // Bounds the wait, since nobody taps and the end depends on the computer alone.
        ASSERT_LT(Now(), 400);
    }
    EXPECT_EQ(Winners(), std::vector<std::string>{"Player2"});
    EXPECT_EQ(p1->playerScore, 0);
    EXPECT_GT(p2->playerScore, 9);
    EXPECT_EQ(TraceCount("cue loserSound"), 1);
    EXPECT_EQ(TraceCount("cue winnerSound"), 0);
}

// One direct call of GameFinished and what it must set off. The order of the cues counts, because
// the whole list is compared.
struct Ending {
    const char* name;
    int players;
    const char* winner;
    const char* state; // on the pop-up's "AnimationHolder"
    std::vector<std::string> cues;
};

class EndingTest : public MatchFlowTest, public ::testing::WithParamInterface<Ending> {};

// Skips the exchanges and names the winner directly, so the pop-up and its sounds are tested apart
// from the scoring.
TEST_P(EndingTest, ShowsTheWinnerWithItsSound) {
    const Ending& c = GetParam();
    ASSERT_TRUE(Begin(0, 1, c.players));
    engine::Object* popUp = Manager()->gameFinishedPopup;
    ASSERT_NE(popUp, nullptr);
    size_t mark = TraceMark();
    Manager()->GameFinished(c.winner);
    EXPECT_TRUE(popUp->ActiveSelf());
    EXPECT_EQ(PlayCount(popUp->Find("AnimationHolder"), c.state, mark), 1);
    EXPECT_EQ(CuesSince(mark), c.cues);
    EXPECT_TRUE(Manager()->canPause) << "the end of the match leaves the gate alone";
}

// Any name other than exactly "Player1" counts as player 2, as the lower-case "player1" shows.
// With two players the result sound comes before the pop-up's cue, with one player after it.
INSTANTIATE_TEST_SUITE_P(
    Winners, EndingTest,
    ::testing::Values(
        Ending{"TwoPlayersPlayerOne", 2, "Player1", "Player1Win", {"winnerSound", "showPopup"}},
        Ending{"TwoPlayersPlayerTwo", 2, "Player2", "Player2Win", {"winnerSound", "showPopup"}},
        Ending{"TwoPlayersAnyOtherName", 2, "player1", "Player2Win", {"winnerSound", "showPopup"}},
        Ending{"OnePlayerWins", 1, "Player1", "Player1Win", {"showPopup", "winnerSound"}},
        Ending{"ComputerWins", 1, "Player2", "Player2Win", {"showPopup", "loserSound"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchFlowTest, SceneThatDoesNotLoadOpensTheCurtainAgain) {
    ASSERT_TRUE(Begin());
    engine::LogCapture log;
    size_t mark = TraceMark();
    // Starts the loading routine itself, because the buttons lead only to scenes that exist.
    Manager()->StartRoutine("LoadSceneAsynchronously", engine::Value("NoSuchScene"));
    StepTo(Now() + 2);
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
    EXPECT_TRUE(log.Contains("'NoSuchScene' did not load"));
    EXPECT_EQ(TraceCount("anim Canvas/LoadingHolder/AnimationHolder LoadingDepart", mark), 1);
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);
    // The way out still works afterwards.
    Manager()->ReturnToMainMenu();
    // A press during a load is ignored, so this also proves that the failed load no longer blocks
    // the next one.
    EXPECT_TRUE(StepUntilScene("MainScene", 2));
}

} // namespace
} // namespace game::testing
