// Match-making points at the end of a match in the real scenes: only a match against the
// computer moves the device's one total (by the person's result), it is saved, kept within
// the 32-bit range, and the main menu shows it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/text.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/match_points_label.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

struct PointsCase {
    const char* name;
    int players;
    int winner; // 1 or 2
    int before;
    int after;
    bool saved;                // the result was written and saved
    const char* log = nullptr; // a line about the end of the range
};

class MatchPointsTest : public MatchTest, public ::testing::WithParamInterface<PointsCase> {
  protected:
    // Plays the winning slap: the winner attacks with 9 points and the loser cannot pull
    // away (the Trap chains it, so the computer cannot dodge either).
    void WinningSlap(int winner) {
        PlayerControls* w = winner == 1 ? p1 : p2;
        if (!w->isAttacking) {
            Manager()->ChangeSides();
            FinishChangeOfSides();
            Step();
        }
        ASSERT_TRUE(w->isAttacking);
        w->playerScore = 9;
        w->enemy->trapped = true;
        w->enemy->canAttackOrDefend = false;
        for (int i = 0; i < 600 && !BothFreeOrTrapped(); ++i) {
            Step();
        }
        if (winner == 1) {
            TapPlayer(1);
        } else if (!w->madeMove) {
            w->MakeMove(); // what the computer's press or player 2's tap does
        }
        for (int i = 0; i < 300 && Winners().empty(); ++i) {
            Step();
        }
        ASSERT_EQ(Winners(), std::vector<std::string>{winner == 1 ? "Player1" : "Player2"});
    }
    bool BothFreeOrTrapped() const {
        PlayerControls* attacker = p1->isAttacking ? p1 : p2;
        return attacker->canAttackOrDefend && !attacker->madeMove;
    }
};

TEST_P(MatchPointsTest, OnlyThePersonsResultAgainstTheComputerCounts) {
    const PointsCase& c = GetParam();
    engine::LogCapture log;
    settings.SetInt("MMP", c.before);
    ASSERT_TRUE(Begin(0, 1, c.players));
    const int savesBefore = settings.SaveCount();
    WinningSlap(c.winner);
    EXPECT_EQ(GlobalVariables::matchMakingPoints, c.after);
    EXPECT_EQ(settings.Restarted().GetInt("MMP", 12345), c.saved ? c.after : c.before);
    // The points when they move, and the match's coins (Wallet) every time.
    EXPECT_EQ(settings.SaveCount(), savesBefore + (c.saved ? 1 : 0) + 1);
    if (c.log) {
        EXPECT_TRUE(log.Contains(c.log)) << "no log line with '" << c.log << "'";
    }

    // The main menu shows the total.
    engine::Object* popUp = Manager()->gameFinishedPopup;
    engine::Object* menu = popUp->Find("AnimationHolder/MenuButton");
    ASSERT_NE(menu, nullptr);
    Step(30);
    Tap(CentreOf(menu->Path()));
    for (int i = 0; i < 300 && engine->ActiveSceneName() != "MainScene"; ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "MainScene");
    Step(2);
    auto* label = Get<engine::Text>("Canvas/MainMenu/AnimationHolder/PointsBadge/Points");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), MatchPointsLabel::TextFor(c.after));
}

INSTANTIATE_TEST_SUITE_P(Results, MatchPointsTest,
                         ::testing::Values(PointsCase{"OnePlayerWins", 1, 1, 40, 60, true},
                                           PointsCase{"ComputerWins", 1, 2, 40, 20, true},
                                           PointsCase{"ComputerWinsBelowZero", 1, 2, 10, -10, true},
                                           PointsCase{"OnePlayerWinsAtTheTop", 1, 1, INT_MAX - 5,
                                                      INT_MAX, true, "does not fit in 32 bits"},
                                           PointsCase{"ComputerWinsAtTheBottom", 1, 2, INT_MIN + 5,
                                                      INT_MIN, true, "does not fit in 32 bits"},
                                           PointsCase{"TwoPlayersPlayer1Wins", 2, 1, 40, 40, false},
                                           PointsCase{"TwoPlayersPlayer2Wins", 2, 2, -20, -20,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchPointsLabelText, GroupsThousandsAndKeepsTheSign) {
    EXPECT_EQ(MatchPointsLabel::TextFor(0), "0");
    EXPECT_EQ(MatchPointsLabel::TextFor(-20), "-20");
    EXPECT_EQ(MatchPointsLabel::TextFor(999), "999");
    EXPECT_EQ(MatchPointsLabel::TextFor(1000), "1,000");
    EXPECT_EQ(MatchPointsLabel::TextFor(-123456), "-123,456");
    EXPECT_EQ(MatchPointsLabel::TextFor(INT_MAX), "2,147,483,647");
    EXPECT_EQ(MatchPointsLabel::TextFor(INT_MIN), "-2,147,483,648");
}

} // namespace
} // namespace game::testing
