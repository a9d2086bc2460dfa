// The match set-up in the real "Level" scene: the curtain, the two hands, the wiring of each
// half, the first attack, and the order of the power-up counters.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/state/global_variables.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Starts the real match and checks what start-up leaves behind before anyone presses: roles,
// timer, displays, hands, curtain, game-over pop-up and counter order. Begin takes the two hand
// choices and the number of players, and it has to succeed before p1, p2 or Manager() are used,
// which is why each of its calls is asserted. The last test does without that scene and loads a
// small one written as text, to show that the order of the counters comes from their data.
class SetupTest : public MatchTest {};

TEST_F(SetupTest, FirstExchangeHasPlayerOneAttackingWithAFullTimer) {
    ASSERT_TRUE(Begin());
    GameplayManager* m = Manager();
    EXPECT_TRUE(m->canPause);
    EXPECT_FLOAT_EQ(GameplayManager::attackTimer, 5);
    // The player's controls sit on the hand itself, two levels below the holder that Player1Holder
    // returns.
    EXPECT_EQ(m->player1->GetObject(), engine->Find("Player1/AnimationHolder/Hand"));
    EXPECT_EQ(m->player2->GetObject(), engine->Find("Player2/AnimationHolder/Hand"));
    EXPECT_EQ(m->Player1Holder(), engine->Find("Player1"));
    EXPECT_EQ(m->Player2Holder(), engine->Find("Player2"));
    EXPECT_EQ(m->changeSidesAnimator->GetObject(), engine->Find("HandsHolder"));

    EXPECT_TRUE(p1->isAttacking);
    EXPECT_FALSE(p2->isAttacking);
    EXPECT_TRUE(BothFree(p1, p2));
    EXPECT_EQ(p1->enemy, p2);
    EXPECT_EQ(p2->enemy, p1);
    EXPECT_EQ(p1->playerName, "Player1");
    EXPECT_EQ(p2->playerName, "Player2");
    for (PlayerControls* p : {p1, p2}) {
        EXPECT_EQ(p->playerScore, 0);
        EXPECT_EQ(p->playerScoreText->GetText(), "0");
        EXPECT_EQ(p->chickenCounter, 0);
        EXPECT_FALSE(p->wasHit);
        EXPECT_FALSE(p->trapped);
        EXPECT_FALSE(p->shieldActive);
        EXPECT_FALSE(p->nextHitDoubleSlap);
        // All three must be set for both players, whichever role they start in.
        EXPECT_TRUE(p->doubleSlap && p->trap && p->minusOnePoint);
        EXPECT_EQ(p->shieldGameObject, p->GetObject()->Find("ShieldHolder"));
        // The animator is on the hand's parent, AnimationHolder, so the hand can be a separately
        // chosen copy while the animator stays in the scene.
        EXPECT_EQ(p->playerControlesAnimator->GetObject(), p->GetObject()->Parent());
        ASSERT_NE(p->DrawingCanvas(), nullptr);
        EXPECT_TRUE(p->DrawingCanvas()->overrideSorting);
    }
    // The attacker's hand gets the higher order, 2 against the defender's 0.
    EXPECT_EQ(p1->DrawingCanvas()->sortingOrder, 2);
    EXPECT_EQ(p2->DrawingCanvas()->sortingOrder, 0);
    EXPECT_FLOAT_EQ(p1->timerRemainigTime, 5);
    // One frame of the hands has run since the timer started full.
    EXPECT_NEAR(p1->timerProgressBar->FillAmount(), 1 - (Now() - p1->timerStartTime) / 5, 1e-5f);
    // Rules out a bar that was filled but has not begun to drain. With 0.02 s gone, for example,
    // the fill is 1 - 0.02 / 5 = 0.996.
    EXPECT_LT(p1->timerProgressBar->FillAmount(), 1);
    EXPECT_EQ(ChangeSidesCalls(), 0);
}

TEST_F(SetupTest, EachHalfIsWiredToItsOwnDisplays) {
    ASSERT_TRUE(Begin());
    for (int n : {1, 2}) {
        PlayerControls* p = Player(n);
        const std::string player = "Player" + std::to_string(n);
        const std::string powerUps = "PowerUps" + player + "Holder/";
        const std::string chickens = "TimeAndChickenHolder" + player + "/ChickenPlayerHolder";
        SCOPED_TRACE(player);
        // Below the holders, inactive objects count too.
        engine::Object* powerUpRoot = engine->Find("PowerUps" + player + "Holder");
        // Asserted because the lookups below go through this pointer.
        ASSERT_NE(powerUpRoot, nullptr);
        EXPECT_EQ(p->playerScoreText->GetObject(), engine->Find(player + "Score"));
        EXPECT_EQ(p->doubleSlapHolder, powerUpRoot->Find("Attack/DoubleSlap"));
        EXPECT_EQ(p->trapHolder, powerUpRoot->Find("Attack/Trap"));
        EXPECT_EQ(p->minusOnePointHolder, powerUpRoot->Find("Defence/MinusOnePoint"));
        EXPECT_EQ(p->shieldHolder, powerUpRoot->Find("Defence/Shield"));
        EXPECT_EQ(p->attackPowerUps, powerUpRoot->Find("Attack"));
        EXPECT_EQ(p->defencePowerUps, powerUpRoot->Find("Defence"));
        engine::Object* timeAndChickens = engine->Find("TimeAndChickenHolder" + player);
        ASSERT_NE(timeAndChickens, nullptr);
        EXPECT_EQ(p->timerHolder, timeAndChickens->Find("TimeHolder"));
        EXPECT_EQ(p->chickenHolder, timeAndChickens->Find("ChickenPlayerHolder"));
        // The size is asserted first because the loop below indexes the list without a check of
        // its own.
        ASSERT_EQ(p->chickenAnimators.size(), 3u);
        // For player 2, i = 0, 1, 2 gives icons 3, 2, 1, while player 1 gets 1, 2, 3.
        for (int i = 0; i < 3; ++i) {
            // Chickens are given in entry order: player 1's from Chicken1, player 2's from
            // Chicken3.
            const int icon = n == 1 ? i + 1 : 3 - i;
            engine::Object* expected = timeAndChickens->Find(
                "ChickenPlayerHolder/Chicken" + std::to_string(icon) + "/AnimationHolder");
            ASSERT_NE(p->chickenAnimators[static_cast<size_t>(i)], nullptr);
            EXPECT_EQ(p->chickenAnimators[static_cast<size_t>(i)]->GetObject(), expected);
        }
    }
}

TEST_F(SetupTest, OnlyTheDisplaysOfEachRoleAreShown) {
    ASSERT_TRUE(Begin());
    // The role decides what a half shows: the attacker has attack power-ups and the timer, the
    // defender has defence power-ups and the chickens. The opposite pair must be off, so each half
    // is checked for both.
    EXPECT_TRUE(p1->attackPowerUps->ActiveSelf());
    EXPECT_TRUE(p1->timerHolder->ActiveSelf());
    EXPECT_FALSE(p1->defencePowerUps->ActiveSelf());
    EXPECT_FALSE(p1->chickenHolder->ActiveSelf());
    EXPECT_FALSE(p2->attackPowerUps->ActiveSelf());
    EXPECT_FALSE(p2->timerHolder->ActiveSelf());
    EXPECT_TRUE(p2->defencePowerUps->ActiveSelf());
    EXPECT_TRUE(p2->chickenHolder->ActiveSelf());
}

TEST_F(SetupTest, BothPlayersMayPickTheSameHandAndEachGetsItsOwnCopy) {
    // Both players choose index 2 of the hands list, the case in which a shared object would be
    // easiest to miss.
    ASSERT_TRUE(Begin(2, 2));
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    ASSERT_NE(globals, nullptr);
    // Index 2 is read next, so the list needs at least three entries.
    ASSERT_GT(globals->hands.size(), 2u);
    const engine::ObjectDesc* hand = globals->hands[2].Get();
    EXPECT_NE(p1->GetObject(), p2->GetObject());
    // Two separate objects made from one description: the source is shared, the instance is not.
    EXPECT_EQ(p1->GetObject()->Source(), hand);
    EXPECT_EQ(p2->GetObject()->Source(), hand);
    EXPECT_EQ(p1->GetObject()->Name(), "Hand");
    EXPECT_EQ(p2->GetObject()->Name(), "Hand");
    for (PlayerControls* p : {p1, p2}) {
        // A copy must sit under its holder with a neutral scale and position, so that its place on
        // screen comes from the objects above it.
        EXPECT_EQ(p->GetObject()->localScale, (engine::Vec3{1, 1, 1}));
        EXPECT_EQ(p->GetObject()->localPosition, (engine::Vec3{0, 0, 0}));
    }
    // Player 2's hand carries no rotation of its own, so any turn towards the opponent has to come
    // from its parents.
    EXPECT_EQ(p2->GetObject()->localRotation, (engine::Vec3{0, 0, 0}));
}

TEST_F(SetupTest, CurtainDepartsOnlyWhenTheSceneChangeAskedForIt) {
    ASSERT_TRUE(Begin());
    // No mark is passed, so the lines written while the match was starting are counted too.
    EXPECT_EQ(TraceCount(" LoadingDepart"), 0);
    EXPECT_EQ(TraceCount("cue loadingDepart"), 0);
}

TEST_F(SetupTest, CurtainDepartsOnceWhenAskedFor) {
    // Has to be set before Begin, because the curtain is handled during start-up.
    GlobalVariables::playLoadingDepart = true;
    ASSERT_TRUE(Begin());
    // Matches the animation's name with its capital L; the cue is spelled loadingDepart and is
    // counted separately below.
    EXPECT_EQ(TraceCount(" LoadingDepart"), 1);
    EXPECT_EQ(TraceCount("cue loadingDepart"), 1);
    // The request is used up by the start, so a later match does not play the curtain again unless
    // asked.
    EXPECT_FALSE(GlobalVariables::playLoadingDepart);
}

TEST_F(SetupTest, GameOverPopUpDependsOnTheMode) {
    ASSERT_TRUE(Begin(0, 1, 2));
    GameplayManager* m = Manager();
    // The single-player pop-up is present in a two-player match as well; what differs is which one
    // gameFinishedPopup points to.
    ASSERT_NE(m->gameFinishedPopupOnePlayer, nullptr);
    EXPECT_NE(m->gameFinishedPopup, m->gameFinishedPopupOnePlayer);
}

TEST_F(SetupTest, SinglePlayerMatchShowsTheSinglePlayerGameOverPopUp) {
    ASSERT_TRUE(Begin(0, 1, 1));
    GameplayManager* m = Manager();
    // Without this check two null pointers would compare equal and the test would pass with no
    // pop-up at all.
    ASSERT_NE(m->gameFinishedPopupOnePlayer, nullptr);
    EXPECT_EQ(m->gameFinishedPopup, m->gameFinishedPopupOnePlayer);
}

// The change of sides addresses the counters by position: 0, 1, 3, 6 run while player 1
// attacks, 2, 4, 5, 7 while player 2 attacks.
TEST_F(SetupTest, PowerUpCountersAreListedInTheOrderTheChangeOfSidesUses) {
    ASSERT_TRUE(Begin());
    const auto& counters = Manager()->powerUpControlers;
    // Everything below reads positions 0 to 7 directly, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(counters.size(), 8u);
    struct Slot {
        int player;
        int type;
    };
    const Slot expected[8] = {
        {1, PowerUpCounter::DoubleSlapType}, {1, PowerUpCounter::TrapType},
        {2, PowerUpCounter::DoubleSlapType}, {2, PowerUpCounter::MinusOnePointType},
        {2, PowerUpCounter::TrapType},       {1, PowerUpCounter::MinusOnePointType},
        {2, PowerUpCounter::ShieldType},     {1, PowerUpCounter::ShieldType}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(counters[i]->playerIndex, expected[i].player) << "position " << i;
        EXPECT_EQ(counters[i]->powerUpType, expected[i].type) << "position " << i;
    }
    for (size_t i : {0u, 1u, 3u, 6u}) {
        // Double Slap and Trap have the lower type numbers, 0 and 1, and belong to the attacker;
        // MinusOnePoint and Shield, 2 and 3, belong to the defender.
        const bool attack = counters[i]->powerUpType <= PowerUpCounter::TrapType;
        // While player 1 attacks, player 1's counters must be attack types and player 2's defence
        // types. Position 3 is player 2's MinusOnePoint: both sides are false, so they agree.
        EXPECT_EQ(counters[i]->playerIndex == 1, attack) << "position " << i;
    }
    for (size_t i : {2u, 4u, 5u, 7u}) {
        // The same rule with the roles swapped. Position 5 is player 1's MinusOnePoint, a defence
        // type, which fits while player 2 attacks.
        const bool attack = counters[i]->powerUpType <= PowerUpCounter::TrapType;
        EXPECT_EQ(counters[i]->playerIndex == 2, attack) << "position " << i;
    }
    // Each counter is the one below its own power-up's holder.
    EXPECT_TRUE(counters[0]->GetObject()->IsDescendantOf(p1->doubleSlapHolder));
    EXPECT_TRUE(counters[6]->GetObject()->IsDescendantOf(p2->shieldHolder));
    EXPECT_TRUE(counters[5]->GetObject()->IsDescendantOf(p1->minusOnePointHolder));
}

// A small scene of counters only, placed in an order that matches none of the positions.
TEST_F(GameFixture, PowerUpCounterOrderDoesNotDependOnSceneOrder) {
    MakeEngine();
    // F and G lie below E, so counters deeper in the tree must be found too. Player index 7 on C
    // fits none of the eight positions.
    const std::string scene = R"({"scene": "Counters", "root": [
        {"name": "Match", "components": [{"type": "GameplayManager"}]},
        {"name": "A", "components": [{"type": "PowerUpCounter", "playerIndex": 2, "powerUpType": 3}]},
        {"name": "B", "components": [{"type": "PowerUpCounter", "playerIndex": 1, "powerUpType": 2}]},
        {"name": "C", "components": [{"type": "PowerUpCounter", "playerIndex": 7, "powerUpType": 0}]},
        {"name": "D", "components": [{"type": "PowerUpCounter", "playerIndex": 2, "powerUpType": 0}]},
        {"name": "E", "children": [
            {"name": "F", "components": [{"type": "PowerUpCounter", "playerIndex": 1, "powerUpType": 1}]},
            {"name": "G", "components": [{"type": "PowerUpCounter", "playerIndex": 2, "powerUpType": 2}]}]},
        {"name": "H", "components": [{"type": "PowerUpCounter", "playerIndex": 1, "powerUpType": 3}]},
        {"name": "I", "components": [{"type": "PowerUpCounter", "playerIndex": 2, "powerUpType": 1}]},
        {"name": "J", "components": [{"type": "PowerUpCounter", "playerIndex": 1, "powerUpType": 0}]}]})";
    // Must exist before the scene is set, or the message about C would be written before anything
    // captures it.
    engine::LogCapture log;
    std::string error;
    auto desc = engine::LibraryOf(*engine).ParseScene(scene, "inline", error);
    ASSERT_TRUE(desc) << error;
    engine->SetScene(desc);
    // Read only after SetScene, since the manager is itself an object of this scene.
    GameplayManager* m = GameplayManager::gameplayManager.Get();
    ASSERT_NE(m, nullptr);
    std::string order;
    // Joining the names turns the whole order into one comparison. J is player 1 with type 0 and
    // comes first; G is player 2 with type 2 and lands at position 3. C goes last, so it shifts
    // none of the eight real positions.
    for (PowerUpCounter* c : m->powerUpControlers) {
        order += c->GetObject()->Name();
    }
    // J F D G I B A H, then the counter that names no player, logged.
    EXPECT_EQ(order, "JFDGIBAHC");
    EXPECT_TRUE(log.Contains("PowerUpCounter at 'C' has playerIndex 7"));
}

} // namespace
} // namespace game::testing
