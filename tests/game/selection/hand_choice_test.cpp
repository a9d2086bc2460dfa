// Choosing and unlocking hands in the real hand-selection scene, readiness of both players
// and the curtain-covered start of the match.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/text.hpp"
#include "game/menus/daily_rewards.hpp"
#include "game/state/wallet.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

// Plays through choosing, buying and readiness on the carousels of the hand-selection scene, often
// by gliding a carousel onto a card and tapping it. A tap on a locked card goes to the purchase,
// and a tap on an open one makes the player ready; once everyone needed is ready, the carousel
// that chose last loads the match. The results are read from the statics of GlobalVariables, the
// saved settings, the lock animators and the trace of sound cues. Positions in a row equal hand
// indices in the two-player scene, while a tip card shifts them in the one-player scene.
bool IsLocked(int hand) {
    const auto& locked = GlobalVariables::globalVariables->lockedHandsIndices;
    return std::find(locked.begin(), locked.end(), hand) != locked.end();
}

class HandChoiceTest : public SelectionTest {
  protected:
    // Glides a carousel onto an item without touching readiness, as a swipe would.
    void CentreOn(int player, int position) {
        // Position counts cards in the row, tip cards included, and at() throws when it is out of
        // range. The content is put on the snap point first, so the closest snap point the glide
        // then looks for is the wanted one.
        ScrollRectSnapController& c = *Carousel(player);
        PutContentAt(player, c.snapPositions.at(static_cast<size_t>(position)));
        c.SetLerpPositionToClosestSnapPoint();
        ASSERT_TRUE(Settle(player));
        ASSERT_EQ(c.currentElement, position);
    }
    // A tap on the card in the middle of a carousel.
    void TapCentredCard(int player) { TapAndRelease(CentredCard(player)); }

    std::string SavedUnlockedHands() const {
        // Reads the saved copy rather than the live store, so an unlock that was never saved would
        // be missing here. Hands are joined with # in the order they were unlocked, as in 4#1.
        return settings.Restarted().GetString("UnlockedHands");
    }
    bool ClickBlockerShown() const {
        engine::Object* canvas = engine->Find("Canvas");
        return canvas && canvas->Find("ClickBlocker")->ActiveSelf();
    }
};

TEST_F(HandChoiceTest, TappingALockedHandUnlocksItOnBothCarouselsAndSavesIt) {
    settings.SetInt("Coins", 100000); // enough for any hand
    ASSERT_TRUE(OpenHandSelection(2, [](GlobalVariables& holder) {
        holder.lockedHandsIndices = {1, 4, 6, 7, 8, 9, 10, 11};
    }));
    ASSERT_EQ(SavedUnlockedHands(), "");

    // Player 1 is not ready and stays so.
    CentreOn(1, 4);
    size_t mark = TraceMark();
    TapCentredCard(1);
    EXPECT_FALSE(IsLocked(4));
    EXPECT_EQ(SavedUnlockedHands(), "4");
    const std::vector<std::string>& played = LockAnimator(1, 4)->PlayedStates();
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[played.size() - 2], "LockedHandClicked");
    EXPECT_EQ(played.back(), "UnlockHand");
    EXPECT_EQ(LastState(LockAnimator(2, 4)), "UnlockHand");
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 1);
    EXPECT_EQ(TraceCount("cue handSelected", mark), 0);
    EXPECT_FALSE(Carousel(1)->playerReady);
    // The three statics hold the unlock just made: the card object, the hand and its place in the
    // row. The last two are both 4 because this row has no tip card.
    EXPECT_EQ(GlobalVariables::objectForUnlocking.Get(), Item(1, 4));
    EXPECT_EQ(GlobalVariables::unlockingObjectIndex, 4);
    EXPECT_EQ(GlobalVariables::unlockingObjectScrollRectIndex, 4);

    // Player 2 is ready and stays so; the unlock shows on player 1's carousel too.
    Carousel(2)->SelectElement(0);
    ASSERT_TRUE(Carousel(2)->playerReady);
    CentreOn(2, 1);
    mark = TraceMark();
    TapCentredCard(2);
    EXPECT_FALSE(IsLocked(1));
    EXPECT_EQ(SavedUnlockedHands(), "4#1");
    EXPECT_EQ(LastState(LockAnimator(1, 1)), "UnlockHand");
    EXPECT_EQ(Played(LockAnimator(2, 1), "LockedHandClicked"), 1);
    EXPECT_TRUE(Carousel(2)->playerReady);
    EXPECT_EQ(GlobalVariables::player2HandIndex, 0);
    EXPECT_FALSE(ClickBlockerShown());
}

// Locked hands are bought: each locked card shows its price; with too few coins a tap leaves
// the hand locked and the card says how many more it takes; with enough the hand unlocks on
// both carousels, the price leaves the saved balance and the other cards show their prices.
TEST_F(HandChoiceTest, ALockedHandCostsItsPriceInCoins) {
    // 600 has to lie between two prices: below that of hand 7, for the refusal, and at or above
    // that of hand 6, for the purchase. The ASSERTs on price7 and price6 hold the case to that if
    // prices change.
    settings.SetInt("Coins", 600);
    ASSERT_TRUE(OpenHandSelection(2));
    GlobalVariables& holder = *GlobalVariables::globalVariables.Get();
    auto label = [&](int player, int hand) {
        return Item(player, hand)
            ->Find("LockHolder/AnimationHolder/Pill/Label")
            ->GetComponent<engine::Text>()
            ->GetText();
    };
    for (int hand : holder.lockedHandsIndices) {
        EXPECT_EQ(label(1, hand), std::to_string(holder.PriceOf(hand)) + " COINS") << hand;
        EXPECT_EQ(label(2, hand), label(1, hand)) << hand;
    }
    ASSERT_TRUE(IsLocked(7));
    const int price7 = holder.PriceOf(7);
    ASSERT_GT(price7, 600) << "the case needs a hand dearer than the balance";

    CentreOn(1, 7);
    size_t mark = TraceMark();
    TapCentredCard(1);
    EXPECT_TRUE(IsLocked(7));
    // The shortfall is the price less the balance: a price of 800 against 600 coins would read
    // NEED 200 MORE.
    EXPECT_EQ(label(1, 7), "NEED " + std::to_string(price7 - 600) + " MORE");
    EXPECT_EQ(Played(LockAnimator(1, 7), "LockedHandClicked"), 1);
    EXPECT_EQ(Played(LockAnimator(1, 7), "UnlockHand"), 0);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 1);
    EXPECT_EQ(settings.Restarted().GetInt("Coins"), 600);
    EXPECT_EQ(SavedUnlockedHands(), "");

    ASSERT_TRUE(IsLocked(6));
    const int price6 = holder.PriceOf(6);
    ASSERT_LE(price6, 600);
    CentreOn(1, 6);
    TapCentredCard(1);
    EXPECT_FALSE(IsLocked(6));
    EXPECT_EQ(LastState(LockAnimator(2, 6)), "UnlockHand");
    EXPECT_EQ(settings.Restarted().GetInt("Coins"), 600 - price6);
    EXPECT_EQ(SavedUnlockedHands(), "6");
    EXPECT_EQ(label(1, 7), std::to_string(price7) + " COINS") << "the shortfall is old news";
    EXPECT_FALSE(Carousel(1)->playerReady);
}

// The numbers the help panel gives: every locked hand has a price, and a player who takes the
// daily reward and plays a few matches a day can buy all of them in about two weeks.
TEST_F(HandChoiceTest, AllHandsCostAboutTwoWeeksOfDailyPlay) {
    ASSERT_TRUE(OpenHandSelection(2));
    const GlobalVariables& holder = *GlobalVariables::globalVariables.Get();
    int total = 0;
    for (int hand : holder.lockedHandsIndices) {
        ASSERT_LT(hand, static_cast<int>(holder.handPrices.size()))
            << "hand " << hand << " has no price";
        EXPECT_GT(holder.handPrices[static_cast<size_t>(hand)], 0) << hand;
        total += holder.PriceOf(hand);
    }
    // Days 1 to 6 pay the table's amounts, then the week starts again; four matches a day,
    // half of them won against the computer.
    auto earned = [](int days) {
        int coins = 0;
        for (int day = 0; day < days; ++day) {
            // day runs from 0, so day % 6 + 1 walks entries 1 to 6 and wraps: day 5 reads entry 6
            // and day 6 reads entry 1 again. Entry 0 is not read. earned(15) is two whole rounds
            // plus entries 1 to 3, with 30 wins and 30 losses.
            coins += DailyRewards::DailyRewardAmount[static_cast<size_t>(day % 6 + 1)];
            coins += 2 * Wallet::WinCoins + 2 * Wallet::LossCoins;
        }
        return coins;
    };
    EXPECT_LT(earned(12), total) << "not within the first dozen days";
    EXPECT_GE(earned(15), total) << "within about two weeks";
}

TEST_F(HandChoiceTest, AnUnlockedHandStaysUnlockedAfterARestart) {
    settings.SetInt("Coins", 100000);
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(IsLocked(9));
    CentreOn(1, 9);
    TapCentredCard(1);
    ASSERT_FALSE(IsLocked(9));

    // The game starts again with only what was saved.
    CloseGame();
    // Statics outlive the closed game, so without this reset the second run could find the unlock
    // in memory instead of in the settings.
    ResetStatics();
    settings = settings.Restarted();
    ASSERT_TRUE(OpenHandSelection(2));
    EXPECT_FALSE(IsLocked(9));
    EXPECT_TRUE(IsLocked(10));
    for (int player : {1, 2}) {
        EXPECT_FALSE(Item(player, 9)->Find("LockHolder")->ActiveSelf());
        EXPECT_TRUE(Item(player, 10)->Find("LockHolder")->ActiveSelf());
    }
}

TEST_F(HandChoiceTest, NothingToUnlockOnlyWritesTheLogLine) {
    ASSERT_TRUE(OpenHandSelection(2));
    GlobalVariables::objectForUnlocking = {};
    // The index names a locked hand while the object is empty, so an unlock that went by the index
    // alone would show up as hand 9 opening.
    GlobalVariables::unlockingObjectIndex = 9;
    engine::LogCapture log;
    Carousel(1)->VideoRewarded();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"REWARDED "}));
    EXPECT_TRUE(IsLocked(9));
    EXPECT_EQ(SavedUnlockedHands(), "");
}

TEST_F(HandChoiceTest, OnePlayerChoiceMakesThePlayerReadyAndStartsTheMatch) {
    ASSERT_TRUE(OpenHandSelection(1));
    ScrollRectSnapController& c = *Carousel(1);
    CentreOn(1, 2); // the tip card sits at 1: item 2 is hand 1
    const size_t mark = TraceMark();
    TapCentredCard(1);
    EXPECT_TRUE(c.playerReady);
    EXPECT_EQ(GlobalVariables::player1HandIndex, 1);
    EXPECT_EQ(LastState(c.playerReadyAnimator), "PlayerReady");
    EXPECT_EQ(TraceCount("cue handSelected", mark), 1);
    // The computer's hand is drawn as soon as the player is ready, so its value is random; the
    // test checks only its range and keeps it to see that the later choice draws no new one.
    const int drawn = GlobalVariables::player2HandIndex;
    EXPECT_GE(drawn, 0);
    EXPECT_LT(drawn, static_cast<int>(GlobalVariables::globalVariables->hands.size()));
    EXPECT_TRUE(ClickBlockerShown());

    // A ready player's further choices change nothing.
    c.SelectElement(3);
    EXPECT_EQ(GlobalVariables::player1HandIndex, 1);
    EXPECT_EQ(GlobalVariables::player2HandIndex, drawn);
    EXPECT_EQ(TraceCount("cue handSelected", mark), 1);
}

TEST_F(HandChoiceTest, TheComputersHandIsDrawnEvenlyFromEveryHand) {
    ASSERT_TRUE(OpenHandSelection(1, {}, 11));
    ScrollRectSnapController& c = *Carousel(1);
    const int hands = static_cast<int>(GlobalVariables::globalVariables->hands.size());
    ASSERT_EQ(hands, 12);
    std::array<int, 12> drawn{};
    constexpr int Draws = 2400;
    for (int i = 0; i < Draws; ++i) {
        // A ready player's choices are ignored, so readiness is taken back by hand before each
        // draw.
        c.playerReady = false;
        c.SelectElement(0);
        // Each choice also sets the start of the match going; it is stopped so that no level load
        // follows from the draws.
        c.StopAllRoutines();
        ASSERT_GE(GlobalVariables::player2HandIndex, 0);
        ASSERT_LT(GlobalVariables::player2HandIndex, hands);
        ++drawn[static_cast<size_t>(GlobalVariables::player2HandIndex)];
    }
    // Locked hands and the player's own hand 0 come up as often as the rest.
    for (int hand = 0; hand < hands; ++hand) {
        // The fair share is 2400 / 12 = 200, and the limits are 200 * 3 / 4 = 150 and 200 * 5 / 4
        // = 250, both excluded: 151 to 249 draws pass.
        EXPECT_GT(drawn[static_cast<size_t>(hand)], Draws / hands * 3 / 4) << hand;
        EXPECT_LT(drawn[static_cast<size_t>(hand)], Draws / hands * 5 / 4) << hand;
    }
}

struct ReadyCase {
    const char* name;
    int first;
    bool firstWithdraws; // the first player flings before the second one chooses
};

// GoogleTest finds this overload through the namespace of ReadyCase and prints the case name in
// its messages; without it the parameter would appear as raw bytes.
void PrintTo(const ReadyCase& c, std::ostream* os) {
    *os << c.name;
}

class TwoPlayerReadiness : public HandChoiceTest,
                           public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(TwoPlayerReadiness, StartsTheMatchOnlyWhenOneChoosesWhileTheOtherIsReady) {
    const ReadyCase& r = GetParam();
    const int second = 3 - r.first;
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(2));
    // The two players get different places, so that swapped hand indices would be noticed at the
    // end.
    CentreOn(r.first, 3);
    CentreOn(second, 5);

    TapCentredCard(r.first);
    EXPECT_TRUE(Carousel(r.first)->playerReady);
    // Ninety frames are 1.5 seconds, well past the 0.7 at which a started match begins to load, so
    // a missing load means that nothing was started.
    Step(90);
    EXPECT_FALSE(ClickBlockerShown());
    EXPECT_EQ(Carousel(r.first)->LevelLoad(), nullptr);
    if (r.firstWithdraws) {
        // A speed set on the scroll view stands for the fling; one frame is enough for the
        // carousel to withdraw readiness.
        View(r.first)->velocity = {300, 0};
        Step();
        ASSERT_FALSE(Carousel(r.first)->playerReady);
        ASSERT_TRUE(Settle(r.first));
    }

    TapCentredCard(second);
    EXPECT_TRUE(Carousel(second)->playerReady);
    EXPECT_EQ(ClickBlockerShown(), !r.firstWithdraws);
    Step(60);
    EXPECT_EQ(Carousel(second)->LevelLoad() != nullptr, !r.firstWithdraws);
    EXPECT_EQ(Carousel(r.first)->LevelLoad(), nullptr);
    if (!r.firstWithdraws) {
        EXPECT_EQ(r.first == 1 ? GlobalVariables::player1HandIndex
                               : GlobalVariables::player2HandIndex,
                  3);
        EXPECT_EQ(
            second == 1 ? GlobalVariables::player1HandIndex : GlobalVariables::player2HandIndex, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoPlayerReadiness,
                         ::testing::Values(ReadyCase{"PlayerOneFirst", 1, false},
                                           ReadyCase{"PlayerTwoFirst", 2, false},
                                           ReadyCase{"FirstWithdrawsAgain", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandChoiceTest, ACarouselOfNoPlayerNeverBecomesReady) {
    ASSERT_TRUE(OpenHandSelection(2));
    // With player 2 ready, a carousel 1 that wrongly became ready would start the match, which the
    // click blocker would show.
    Carousel(2)->SelectElement(2);
    ScrollRectSnapController& c = *Carousel(1);
    c.player = 3;
    GlobalVariables::player1HandIndex = 7;
    const size_t mark = TraceMark();
    c.SelectElement(0);
    Step(60);
    EXPECT_FALSE(c.playerReady);
    EXPECT_EQ(GlobalVariables::player1HandIndex, 7);
    EXPECT_EQ(GlobalVariables::player2HandIndex, 2);
    EXPECT_EQ(TraceCount("cue handSelected", mark), 0);
    EXPECT_FALSE(ClickBlockerShown());
}

TEST_F(HandChoiceTest, LevelLoadsFromSevenTenthsAndMayStartAtTwoPointTwoSeconds) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(2));
    Carousel(1)->SelectElement(0);
    ScrollRectSnapController& c = *Carousel(2);
    const size_t mark = TraceMark();
    c.SelectElement(1);
    const float chosen = Now();
    EXPECT_TRUE(ClickBlockerShown());

    // The pair of steps pins the moment to one frame: nothing on the last frame before 0.7
    // seconds, the load on the frame that reaches it.
    StepToFrameBefore(chosen + 0.7f);
    EXPECT_EQ(c.LevelLoad(), nullptr);
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);
    StepTo(chosen + 0.7f);
    const auto load = c.LevelLoad();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->sceneName, "Level");
    // The scene loads in the background but is held back for 1.5 seconds more, until 2.2, while
    // the curtain closes.
    EXPECT_FALSE(load->allowSceneActivation);
    EXPECT_TRUE(GlobalVariables::playLoadingDepart);
    EXPECT_EQ(PlayCount(Get<engine::Animator>(selection::CurtainPath), "LoadingArrive", mark), 1);
    EXPECT_EQ(TraceCount("cue loadingArrive", mark), 1);

    StepToFrameBefore(chosen + 2.2f);
    EXPECT_FALSE(load->allowSceneActivation);
    StepTo(chosen + 2.2f);
    EXPECT_TRUE(load->allowSceneActivation);
    // Permission does not switch scenes in the same frame, so the old scene is still active here
    // and the loop below waits for the new one.
    EXPECT_EQ(engine->ActiveSceneName(), "HandSelectionScene");

    for (int i = 0; i < 600 && !Manager(); ++i) {
        Step();
    }
    ASSERT_EQ(engine->ActiveSceneName(), "Level");
    ASSERT_NE(Manager(), nullptr);
    EXPECT_TRUE(load->isDone);
    EXPECT_EQ(GlobalVariables::player1HandIndex, 0);
    EXPECT_EQ(GlobalVariables::player2HandIndex, 1);
    EXPECT_FALSE(GlobalVariables::playLoadingDepart) << "the match opens the curtain";
}

} // namespace
} // namespace game::testing
