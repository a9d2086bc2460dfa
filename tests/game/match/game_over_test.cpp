// The game-over pop-up in the real scene: who won and the final score, read by each player
// from their own side, and Rematch and Menu within reach of each player's own half (player 2
// sits at the top, turned half a turn).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/text.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Each row drives a real match to its last slap and then leaves it through one button of the
// game-over pop-up. The test makes the winner the attacker, sets the scores, chains the loser and
// lets one slap land. It then compares the pop-up's texts with the live scores and taps the row's
// button. The row's path, scene and half are used after the slap, while its winner and score shape
// the exchange before it. The trace mark must be taken before the tap, because the match's own
// start has already left lines in the trace.
struct GameOverCase {
    const char* name;
    int players;
    int winner;         // 1 or 2
    int loserScore;     // what the loser had scored
    const char* button; // pressed afterwards, below the pop-up's AnimationHolder
    const char* scene;  // where it leads
    bool topHalf;       // the button sits in player 2's (top) half
};

class GameOverTest : public MatchTest, public ::testing::WithParamInterface<GameOverCase> {};

TEST_P(GameOverTest, ShowsTheFinalScoreAndLetsEachPlayerLeave) {
    const GameOverCase& c = GetParam();
    ASSERT_TRUE(Begin(0, 1, c.players));
    PlayerControls* w = c.winner == 1 ? p1 : p2;
    // Only the attacker's slap can score, so a winner who is defending gets the attack first. One
    // more frame runs before the scores are set.
    if (!w->isAttacking) {
        Manager()->ChangeSides();
        FinishChangeOfSides();
        Step();
    }
    // One ordinary slap from 9 gives 10, which ends the match.
    w->playerScore = 9;
    w->enemy->playerScore = c.loserScore;
    // The loser is chained, so that the computer cannot pull away either.
    w->enemy->trapped = true;
    w->enemy->canAttackOrDefend = false;
    if (c.winner == 1) {
        TapPlayer(1);
    } else {
        // Player 2 may be the computer, which can press by itself while this loop waits, so the
        // loop ends on either a move or a free hand.
        for (int i = 0; i < 300 && !w->madeMove && !(w->canAttackOrDefend); ++i) {
            Step();
        }
        // Without this check a computer that has already slapped would be made to move a second
        // time.
        if (!w->madeMove) {
            w->MakeMove();
        }
    }
    for (int i = 0; i < 300 && Winners().empty(); ++i) {
        Step();
    }
    ASSERT_EQ(Winners(), std::vector<std::string>{c.winner == 1 ? "Player1" : "Player2"});
    Step(60);

    engine::Object* popUp = Manager()->gameFinishedPopup;
    // A missing card or Text yields a placeholder string, so the comparison fails with a readable
    // message instead of following a null pointer.
    auto scoreOn = [&](const std::string& card) {
        engine::Object* o = popUp->Find("AnimationHolder/" + card + "/Score");
        auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
        return text ? text->GetText() : std::string("(no Score text)");
    };
    // The texts are built from the live scores after the slap. In the first row they are 10 and 7,
    // so player 1's card reads 10 first and player 2's card reads 7 first.
    const std::string p1Score = std::to_string(p1->playerScore);
    const std::string p2Score = std::to_string(p2->playerScore);
    if (c.players == 2) {
        EXPECT_EQ(scoreOn("Player1Result"), p1Score + " \u2013 " + p2Score);
        EXPECT_EQ(scoreOn("Player2Result"), p2Score + " \u2013 " + p1Score);
        EXPECT_TRUE(popUp->Find("AnimationHolder/Player1Result/Score")->ActiveInHierarchy());
        EXPECT_TRUE(popUp->Find("AnimationHolder/Player2Result/Score")->ActiveInHierarchy());
    } else {
        EXPECT_EQ(scoreOn("Result"), p1Score + " \u2013 " + p2Score);
    }

    engine::Object* button = popUp->Find(std::string("AnimationHolder/") + c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->ActiveInHierarchy());
    const engine::Vec2 centre = CentreOf(button->Path());
    // Smaller y is nearer the top, so a button of player 2's half has its centre below 960.
    EXPECT_EQ(centre.y < 960, c.topHalf) << "the button sits on its player's own half";
    const size_t mark = TraceMark();
    Tap(centre);
    Step();
    EXPECT_EQ(TraceCount("anim Canvas/LoadingHolder/AnimationHolder LoadingArrive", mark), 1);
    for (int i = 0; i < 300 && !TraceHas(std::string("scene ") + c.scene, mark); ++i) {
        Step();
    }
    EXPECT_TRUE(TraceHas(std::string("scene ") + c.scene, mark));
}

// The four two-player rows press Rematch and Menu once in each half. The loser's -1 checks that a
// negative score is printed too.
INSTANTIATE_TEST_SUITE_P(
    Ends, GameOverTest,
    ::testing::Values(GameOverCase{"TwoPlayersPlayer1WinsRematchFromTheBottom", 2, 1, 7,
                                   "RematchButton", "Level", false},
                      GameOverCase{"TwoPlayersPlayer1WinsMenuFromTheTop", 2, 1, 3,
                                   "Player2Result/MenuButton", "MainScene", true},
                      GameOverCase{"TwoPlayersPlayer2WinsRematchFromTheTop", 2, 2, 8,
                                   "Player2Result/RematchButton", "Level", true},
                      GameOverCase{"TwoPlayersPlayer2WinsMenuFromTheBottom", 2, 2, -1, "MenuButton",
                                   "MainScene", false},
                      GameOverCase{"OnePlayerWins", 1, 1, 4, "RematchButton", "Level", false},
                      GameOverCase{"ComputerWins", 1, 2, 6, "MenuButton", "MainScene", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FinalScoreText, ReadsOwnScoreFirst) {
    EXPECT_EQ(GameplayManager::FinalScoreText(10, 7), "10 \u2013 7");
    EXPECT_EQ(GameplayManager::FinalScoreText(-2, 11), "-2 \u2013 11");
}

} // namespace
} // namespace game::testing
