// Two game pads on the real scenes: pad 1 plays player 1 and pad 2 player 2 (South slaps or
// pulls away, the other face buttons and R1 are the power-ups, Start pauses and continues),
// the d-pad and South browse and pick in hand selection, and the key labels show the pad's
// glyphs once a pad is in play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/key_names.hpp"
#include "engine/ui/key_label.hpp"
#include "engine/ui/text.hpp"
#include "tests/game/match/match_test_support.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

using engine::KeyNames;

engine::Text* LabelTextOf(engine::Object* o) {
    for (engine::Object* at = o; at != nullptr;
         at = at->ChildCount() > 0 ? at->Child(0) : nullptr) {
        if (auto* t = at->GetComponent<engine::Text>()) {
            return t;
        }
    }
    return nullptr;
}
std::string LabelText(engine::Object* o) {
    engine::Text* t = LabelTextOf(o);
    return t ? t->GetText() : std::string();
}
bool LabelShown(engine::Object* o) {
    engine::Text* t = LabelTextOf(o);
    return t && t->Enabled();
}

class PadsInTheMatch : public MatchTest {
  protected:
    void SetUp() override {
        MatchTest::SetUp();
        KeyNames::SetPad(1, KeyNames::PadStyle::Xbox);
        KeyNames::SetPad(2, KeyNames::PadStyle::PlayStation);
    }
    void TearDown() override {
        KeyNames::Reset();
        MatchTest::TearDown();
    }
    engine::KeyLabel* PowerUpLabel(int player, const char* group, const char* name) {
        const std::string holder = "Canvas/PowerUpsPlayer" + std::to_string(player) + "Holder/" +
                                   group + "/" + name + "/AnimationHolder/KeyHint";
        for (engine::KeyLabel* l : engine->FindAll<engine::KeyLabel>()) {
            if (l->GetObject()->Path().rfind(holder, 0) == 0) {
                return l;
            }
        }
        ADD_FAILURE() << "no key label under " << holder;
        return nullptr;
    }
};

TEST_F(PadsInTheMatch, SouthSlapsOrPullsAwayForEachPlayer) {
    for (int player : {1, 2}) {
        SCOPED_TRACE(player);
        TearDown();
        SetUp();
        ASSERT_TRUE(Begin());
        StepTo(p1->timerStartTime + 1.5f);
        PressKey(player == 1 ? "Pad1South" : "Pad2South");
        EXPECT_EQ(p1->madeMove, player == 1);
        EXPECT_EQ(p2->madeMove, player == 2);
    }
}

TEST_F(PadsInTheMatch, StartPausesAndEitherPadsStartContinues) {
    ASSERT_TRUE(Begin());
    StepTo(p1->timerStartTime + 1.0f);
    PressKey("Pad1Start");
    ASSERT_TRUE(Manager()->Paused());
    Step(30);
    PressKey("Pad1South"); // under the pop-up: no slap
    EXPECT_FALSE(p1->madeMove);
    PressKey("Pad2Start");
    EXPECT_FALSE(Manager()->Paused());
}

// Each power-up button does what the power-up's key does, in the same moment of a match:
// pressed for the role that may use it, nothing for the other.
TEST_F(PadsInTheMatch, PowerUpButtonsAreThePowerUpKeys) {
    struct Case {
        const char* pad;
        const char* key;
    };
    int any = 0;
    for (const Case& c :
         {Case{"Pad1West", "KeyQ"}, Case{"Pad1North", "KeyW"}, Case{"Pad1East", "KeyE"},
          Case{"Pad1R1", "KeyR"}, Case{"Pad2West", "KeyU"}, Case{"Pad2North", "KeyI"},
          Case{"Pad2East", "KeyO"}, Case{"Pad2R1", "KeyL"}}) {
        SCOPED_TRACE(c.pad);
        std::vector<std::string> presses[2];
        for (int run = 0; run < 2; ++run) {
            TearDown();
            SetUp();
            ASSERT_TRUE(Begin());
            StepTo(p1->timerStartTime + 1.0f);
            const size_t mark = TraceMark();
            PressKey(run == 0 ? c.pad : c.key);
            for (size_t i = mark; i < trace.size(); ++i) {
                if (trace[i].what.find("press Canvas/PowerUps") != std::string::npos) {
                    presses[run].push_back(trace[i].what);
                }
            }
        }
        EXPECT_EQ(presses[0], presses[1]);
        any += presses[0].empty() ? 0 : 1;
    }
    EXPECT_EQ(any, 4) << "the attacker's two attack power-ups and the defender's two defences";
}

// No keyboard is known (a phone, or a desktop where only the pads were touched): the labels
// appear with the first pad button, in each pad's glyphs, and a key brings the keys' back.
TEST_F(PadsInTheMatch, LabelsShowThePadsGlyphsOnceAPadIsInPlay) {
    KeyNames::SetKeyboardKnown(false);
    ASSERT_TRUE(Begin());
    engine::KeyLabel* p1Double = PowerUpLabel(1, "Attack", "DoubleSlap");
    engine::KeyLabel* p1Trap = PowerUpLabel(1, "Attack", "Trap");
    engine::KeyLabel* p2Shield = PowerUpLabel(2, "Defence", "Shield");
    engine::KeyLabel* p2Minus = PowerUpLabel(2, "Defence", "MinusOnePoint");
    ASSERT_TRUE(p1Double && p1Trap && p2Shield && p2Minus);
    Step();
    EXPECT_FALSE(KeyNames::PadInUse());
    EXPECT_FALSE(LabelShown(p1Double->GetObject()));
    PressKey("Pad1Select"); // a button of no use still says a pad is in play
    Step();
    EXPECT_EQ(LabelText(p1Double->GetObject()), "X");
    EXPECT_EQ(LabelText(p1Trap->GetObject()), "Y");
    EXPECT_EQ(LabelText(p2Minus->GetObject()), "○");
    EXPECT_EQ(LabelText(p2Shield->GetObject()), "R1");
    EXPECT_TRUE(LabelShown(p1Double->GetObject()));
    EXPECT_TRUE(LabelShown(p2Shield->GetObject()));
    EXPECT_TRUE(KeyNames::PadInUse());

    PressKey("KeyZ");
    Step();
    EXPECT_EQ(LabelText(p1Double->GetObject()), "Q");
    EXPECT_FALSE(KeyNames::PadInUse());
}

class PadsInSelection : public SelectionTest {
  protected:
    void TearDown() override {
        KeyNames::Reset();
        SelectionTest::TearDown();
    }
};

TEST_F(PadsInSelection, EachPadBrowsesAndPicksForItsOwnPlayer) {
    KeyNames::SetPad(1, KeyNames::PadStyle::Xbox);
    KeyNames::SetPad(2, KeyNames::PadStyle::Xbox);
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    const int first1 = Carousel(1)->currentElement;
    const int first2 = Carousel(2)->currentElement;
    PressKey("Pad1Right");
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Carousel(1)->currentElement, first1 + 1);
    EXPECT_EQ(Carousel(2)->currentElement, first2);
    // Player 2's half is turned: the d-pad presses the button on the side it points to, as
    // the arrow keys do.
    PressKey("Pad2Left");
    ASSERT_TRUE(Settle(2));
    EXPECT_EQ(Carousel(2)->currentElement, first2 + 1);
    PressKey("Pad1South");
    EXPECT_TRUE(Carousel(1)->playerReady);
    EXPECT_FALSE(Carousel(2)->playerReady);
    PressKey("Pad2South");
    EXPECT_TRUE(Carousel(2)->playerReady);
}

TEST_F(PadsInSelection, EastGoesBackToTheMainMenu) {
    KeyNames::SetPad(1, KeyNames::PadStyle::Xbox);
    ASSERT_TRUE(OpenHandSelection(1));
    Step(60);
    PressKey("Pad1East");
    for (int i = 0; i < 600 && engine->ActiveSceneName() != "MainScene"; ++i) {
        Step();
    }
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
}

} // namespace
} // namespace game::testing
