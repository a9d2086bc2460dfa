// A press the match does not take just now, or an armed Double Slap lost, is felt: a short
// notice on that player's half, or the pause button shaking, with the cue `refused`. Played
// in the real "Level" scene with a player's taps and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/ui/text.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Puts a running match into a chosen state, makes one press and counts the shake, notice and cue
// lines that the press adds to the trace. Each case names the state, the input and the one place
// where the answer must show, and the parameterized test takes them in that order. Three plain
// tests follow: an armed Double Slap lost on a miss, one lost when the time runs out, and a
// computer's press, which must stay silent.
enum class Setup { AttackerSlaps, DefenderPullsAway, SidesChange, JustContinued, Nothing };
enum class Press {
    PauseKey,
    PauseButton,
    PauseCall,
    Half1,
    Half2,
    DoubleSlapKey,
    ShieldKeyOfPlayer2
};
// Each value but None also demands that the other places stay still; None demands no shake, no
// notice and no cue.
enum class Felt { PauseButton, Player1, Player2, None };

struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Setup setup;
    Press press;
    Felt felt;
};

class RefusedCueTest : public MatchTest, public ::testing::WithParamInterface<RefusedCase> {
  protected:
    // A notice that can't be found reads as an empty string, so the comparison is made without
    // dereferencing null.
    std::string NoticeText(int player) {
        auto* t = Get<engine::Text>("Canvas/Notices/NoticePlayer" + std::to_string(player) +
                                    "/Badge/Text");
        return t ? t->GetText() : std::string();
    }
};

TEST_P(RefusedCueTest, IsFeltWhereThePlayerLooks) {
    const RefusedCase& c = GetParam();
    ASSERT_TRUE(Begin());
    switch (c.setup) {
    case Setup::AttackerSlaps:
        TapPlayer(1);
        break;
    case Setup::DefenderPullsAway:
        TapPlayer(2);
        break;
    case Setup::SidesChange:
        // The change is started directly instead of waiting for the timer, and the press comes
        // five steps later, while the sides are still changing.
        Manager()->ChangeSides();
        Step(5);
        break;
    case Setup::JustContinued:
        Manager()->PauseGame();
        Step(30);
        Manager()->ContinueGame();
        // Only a few steps, because the press has to come while the continue is still under way.
        Step(5);
        break;
    case Setup::Nothing:
        break;
    }
    // Taken after the set-up, whose own tap, pause or change of sides may leave trace lines that
    // would otherwise be counted as answers to the press.
    const size_t mark = TraceMark();
    switch (c.press) {
    case Press::PauseKey:
        PressKey("KeyP");
        break;
    case Press::PauseButton:
        Tap(CentreOf("Canvas/MatchMenu/PauseButton"));
        Step();
        break;
    case Press::PauseCall:
        Manager()->PauseGame();
        break;
    case Press::Half1:
        TapPlayer(1);
        break;
    case Press::Half2:
        TapPlayer(2);
        break;
    case Press::DoubleSlapKey:
        PressKey("KeyQ");
        break;
    case Press::ShieldKeyOfPlayer2:
        PressKey("KeyL");
        break;
    }
    const int pauseShakes = TraceCount("anim Canvas/MatchMenu/PauseButton Refused", mark);
    const int notices1 = TraceCount("anim Canvas/Notices/NoticePlayer1 Show", mark);
    const int notices2 = TraceCount("anim Canvas/Notices/NoticePlayer2 Show", mark);
    const int cues = TraceCount("cue refused", mark);
    switch (c.felt) {
    case Felt::PauseButton:
        EXPECT_EQ(pauseShakes, 1);
        EXPECT_EQ(notices1 + notices2, 0);
        EXPECT_EQ(cues, 1);
        // A refused press must not pause as well. After JustContinued this also shows that the
        // earlier pause has ended.
        EXPECT_FALSE(Manager()->Paused());
        break;
    case Felt::Player1:
    case Felt::Player2: {
        const int player = c.felt == Felt::Player1 ? 1 : 2;
        EXPECT_EQ(notices1, player == 1 ? 1 : 0);
        EXPECT_EQ(notices2, player == 2 ? 1 : 0);
        EXPECT_EQ(pauseShakes, 0);
        EXPECT_EQ(cues, 1);
        EXPECT_EQ(NoticeText(player), GameplayManager::WaitForSidesText);
        // The badge shows now and is gone a little later.
        Step(2);
        engine::Object* badge =
            engine->Find("Canvas/Notices/NoticePlayer" + std::to_string(player) + "/Badge");
        // Whether the badge shows is judged by whether Find returns it. The pointer is never
        // dereferenced, so a failed check can let the test go on.
        EXPECT_NE(badge, nullptr);
        Step(90);
        // Looked up afresh, since the pointer from before would still be non-null after the badge
        // has gone.
        EXPECT_EQ(engine->Find("Canvas/Notices/NoticePlayer" + std::to_string(player) + "/Badge"),
                  nullptr);
        break;
    }
    case Felt::None:
        // Counts can't be negative, so a sum of zero means that each of the four is zero.
        EXPECT_EQ(pauseShakes + notices1 + notices2 + cues, 0);
        break;
    }
}

// The change of sides is tried with a tap and a key for each player, as KeyQ acts for player 1 and
// KeyL for player 2.
INSTANTIATE_TEST_SUITE_P(
    Presses, RefusedCueTest,
    ::testing::Values(
        RefusedCase{"PauseKeyDuringASlap", Setup::AttackerSlaps, Press::PauseKey,
                    Felt::PauseButton},
        RefusedCase{"PauseButtonDuringAPullAway", Setup::DefenderPullsAway, Press::PauseButton,
                    Felt::PauseButton},
        RefusedCase{"PauseKeyDuringTheChangeOfSides", Setup::SidesChange, Press::PauseKey,
                    Felt::PauseButton},
        // (The closing pause pop-up still takes the keys and covers the button then: the
        // button's operation is called directly.)
        RefusedCase{"PauseRightAfterAContinue", Setup::JustContinued, Press::PauseCall,
                    Felt::PauseButton},
        RefusedCase{"Player1TapsDuringTheChangeOfSides", Setup::SidesChange, Press::Half1,
                    Felt::Player1},
        RefusedCase{"Player2TapsDuringTheChangeOfSides", Setup::SidesChange, Press::Half2,
                    Felt::Player2},
        RefusedCase{"Player1PowerUpDuringTheChangeOfSides", Setup::SidesChange,
                    Press::DoubleSlapKey, Felt::Player1},
        RefusedCase{"Player2PowerUpDuringTheChangeOfSides", Setup::SidesChange,
                    Press::ShieldKeyOfPlayer2, Felt::Player2},
        // Presses the match takes, or that do nothing by the rules, are not "refused".
        RefusedCase{"PauseWhenAllowed", Setup::Nothing, Press::PauseKey, Felt::None},
        RefusedCase{"SecondTapDuringOwnSlap", Setup::AttackerSlaps, Press::Half1, Felt::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchTest, AnArmedDoubleSlapLostOnAMissIsShownToItsOwner) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    ASSERT_TRUE(p1->nextHitDoubleSlap);
    Step(10);
    const float defend = TapPlayer(2);
    const size_t mark = TraceMark();
    // The defender pulls away first and the slap starts 0.05 s later, so it misses.
    const float attack = TapPlayerAt(1, defend + 0.05f);
    // Stopping one frame short and then stepping once pins the loss, the notice and the cue to the
    // very frame in which the miss is decided.
    StepToFrameBefore(attack + Decision);
    EXPECT_EQ(TraceCount("cue refused", mark), 0) << "not before the miss is decided";
    Step();
    EXPECT_FALSE(p1->nextHitDoubleSlap);
    EXPECT_EQ(TraceCount("anim Canvas/Notices/NoticePlayer1 Show", mark), 1);
    EXPECT_EQ(TraceCount("anim Canvas/Notices/NoticePlayer2 Show", mark), 0);
    EXPECT_EQ(TraceCount("cue refused", mark), 1);
    auto* text = Get<engine::Text>("Canvas/Notices/NoticePlayer1/Badge/Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), GameplayManager::DoubleSlapLostText);
}

TEST_F(MatchTest, AnArmedDoubleSlapLostWhenTheTimeRunsOutIsShownToo) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p1, PowerUpCounter::DoubleSlapType);
    const size_t mark = TraceMark();
    // Nobody taps after arming, so the full 5 s run out; the extra 0.1 s carries the test past the
    // end. A timer started at 2 s is stepped to 7.1 s.
    StepTo(p1->timerStartTime + 5 + 0.1f);
    EXPECT_EQ(ChangeSidesCalls(), 1);
    EXPECT_EQ(TraceCount("anim Canvas/Notices/NoticePlayer1 Show", mark), 1);
}

TEST_F(MatchTest, TheComputerIsNotToldItsPressesWereRefused) {
    // The last argument, 1, starts a single-player match, in which player 2 is the computer.
    ASSERT_TRUE(Begin(0, 1, 1));
    Manager()->ChangeSides();
    Step(5);
    const size_t mark = TraceMark();
    p2->MakeMove(); // the computer's press
    EXPECT_EQ(TraceCount("NoticePlayer2 Show", mark), 0);
    EXPECT_EQ(TraceCount("cue refused", mark), 0);
}

} // namespace
} // namespace game::testing
