// Hand selection from the keyboard: keys reach only what a finger could, and the hand picked
// is the hand the row comes to rest on.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/ui/selectable.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

using Type = engine::PlatformEvent::Type;

class SelectionKeysTest : public SelectionTest {
  protected:
    // The hand index held by the item at a list position, or -1 for a tip card.
    int HandAt(int player, int position) const {
        engine::Object* slot = Item(player, position)->Find("HandHolder/Mask/HandObject");
        if (!slot || slot->ChildCount() == 0) {
            return -1;
        }
        const auto& hands = GlobalVariables::globalVariables->hands;
        for (size_t i = 0; i < hands.size(); ++i) {
            if (hands[i].name == slot->Child(0)->Name()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int Picked(int player) const {
        return player == 1 ? GlobalVariables::player1HandIndex : GlobalVariables::player2HandIndex;
    }
    engine::Selectable* PickButton(int player) const {
        return Carousel(player)->pickButton->GetComponent<engine::Selectable>();
    }
    void Finger(Type type, int id, engine::Vec2 at) {
        engine->QueueEvent(engine::PlatformEvent::Pointer(type, id, at));
    }
};

// The reproducer: three steps by key, a fourth by a tap on the forward button, and PICK a
// tenth of a second later, while the row still glides. The hand picked is the one the row
// comes to rest on, under READY.
TEST_F(SelectionKeysTest, PickDuringAGlideTakesTheHandTheRowComesToRestOn) {
    ASSERT_TRUE(OpenHandSelection(2));
    const float start = Now();
    ScrollRectSnapController& c = *Carousel(1);
    for (float at : {0.6f, 1.1f, 1.6f}) {
        StepToFrameBefore(start + at);
        PressKey("KeyD");
    }
    const engine::Vec2 forward = CentreOf(
        "Canvas/HandSelectionPanel2Players/AnimationHolder/Player1Half/ControlsRow/ForwardButton");
    const engine::Vec2 pick = CentreOf(
        "Canvas/HandSelectionPanel2Players/AnimationHolder/Player1Half/ControlsRow/PickButton");
    TapAt(start + 2.5f, forward);
    TapAt(start + 2.6f, pick);
    Step();
    ASSERT_TRUE(c.playerReady);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, 4);
    EXPECT_EQ(Picked(1), HandAt(1, 4));
    EXPECT_EQ(LastState(c.playerReadyAnimator), "PlayerReady");
}

// PICK at any moment of a glide, from its first frame to its last.
TEST_F(SelectionKeysTest, PickAtEveryMomentOfAGlideTakesTheItemItGlidesTo) {
    for (int frames : {0, 1, 5, 12, 25, 45}) {
        SCOPED_TRACE(frames);
        TearDown();
        SetUp();
        ASSERT_TRUE(OpenHandSelection(2));
        ASSERT_TRUE(Settle(1));
        ScrollRectSnapController& c = *Carousel(1);
        c.ForwardButtonPressed();
        Step(frames);
        c.PressCurrentElement();
        ASSERT_TRUE(Settle(1));
        EXPECT_EQ(c.currentElement, 1);
        EXPECT_EQ(Picked(1), HandAt(1, 1));
    }
}

// A drag so slow that the row has no speed left when the finger lets go: the row settles on
// the nearest item, and a PICK right after the release takes that item.
TEST_F(SelectionKeysTest, PickAfterAVerySlowDragTakesTheItemTheRowSettlesOn) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const engine::Vec2 card = CentredCard(1);
    // Just past half a pitch to the left, over two seconds, without a rest at the end.
    Drag(card, card + engine::Vec2{-(c.HalfPitch() + 40), 0}, 120);
    c.PressCurrentElement();
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Picked(1), HandAt(1, c.currentElement));
    EXPECT_EQ(c.currentElement, 1);
}

// The row flies in when the scene opens; a pick made meanwhile stays, and the second
// player's pick then starts the match.
TEST_F(SelectionKeysTest, APickWhileTheRowsFlyInStays) {
    ASSERT_TRUE(OpenHandSelection(2));
    Step(10); // the panel has faded in; the rows fly on for a while
    ASSERT_GE(std::fabs(View(1)->velocity.x), 100.0f) << "the rows are still flying in";
    PressKey("KeyS");
    PressKey("Enter");
    ASSERT_TRUE(Carousel(1)->playerReady);
    const size_t mark = TraceMark();
    Step(60);
    EXPECT_TRUE(Carousel(1)->playerReady);
    EXPECT_TRUE(Carousel(2)->playerReady);
    EXPECT_FALSE(TraceHas("PlayerNotReady", mark));
    EXPECT_NE(Carousel(2)->LevelLoad(), nullptr) << "the second pick started the match";
}

// One player's finger resting on their own row: the other player's arrow steps still land
// exactly on the snap point.
TEST_F(SelectionKeysTest, ArrowStepsLandOnTheSnapPointWhileTheOtherPlayerHoldsTheirRow) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(Settle(2));
    const int finger = engine::FirstFingerId + 5;
    Finger(Type::PointerDown, finger, CentredCard(2));
    Step();
    ScrollRectSnapController& c = *Carousel(1);
    for (int step = 1; step <= 2; ++step) {
        PressKey("KeyD");
        ASSERT_TRUE(Settle(1));
        EXPECT_EQ(c.currentElement, step);
        EXPECT_EQ(ContentX(1), c.snapPositions[static_cast<size_t>(step)]);
    }
    PressKey("ArrowRight"); // and the holder's own step, once their finger lifts
    Finger(Type::PointerUp, finger, CentredCard(2));
    ASSERT_TRUE(Settle(2));
    EXPECT_EQ(ContentX(2),
              Carousel(2)->snapPositions[static_cast<size_t>(Carousel(2)->currentElement)]);
}

// The wheel over a row steps it one hand per notch, like the arrow buttons; over the other
// player's row it steps that one.
TEST_F(SelectionKeysTest, TheWheelStepsTheRowUnderTheMouse) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(Settle(2));
    engine->QueueEvent(engine::PlatformEvent::Wheel(CentredCard(1), {0, 1}));
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Carousel(1)->currentElement, 1);
    EXPECT_EQ(ContentX(1), Carousel(1)->snapPositions[1]);
    EXPECT_EQ(Carousel(2)->currentElement, 0);
    Step(30); // past the step's lock
    engine->QueueEvent(engine::PlatformEvent::Wheel(CentredCard(1), {0, -1}));
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(Carousel(1)->currentElement, 0);
    engine->QueueEvent(engine::PlatformEvent::Wheel(CentredCard(2), {0, 1}));
    ASSERT_TRUE(Settle(2));
    EXPECT_EQ(Carousel(2)->currentElement, 1);
}

// A tip card has nothing to pick: PICK reads as disabled there and answers neither tap nor
// key; on the next hand it is usable again.
TEST_F(SelectionKeysTest, PickReadsAsDisabledOnATipCard) {
    ASSERT_TRUE(OpenHandSelection(1));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    ASSERT_EQ(HandAt(1, 1), -1) << "the second card is a tip";
    EXPECT_TRUE(PickButton(1)->IsInteractable());
    PressKey("KeyD");
    ASSERT_TRUE(Settle(1));
    ASSERT_EQ(c.currentElement, 1);
    EXPECT_FALSE(PickButton(1)->IsInteractable());
    EXPECT_EQ(PickButton(1)->CurrentState(), engine::Selectable::State::Disabled);
    const size_t mark = TraceMark();
    PressKey("KeyS");
    Tap(CentreOf("Canvas/HandSelectionPanel1Player/AnimationHolder/ControlsRow/PickButton"));
    Step();
    EXPECT_FALSE(c.playerReady);
    EXPECT_FALSE(TraceHas(
        "click Canvas/HandSelectionPanel1Player/AnimationHolder/ControlsRow/PickButton", mark));
    Step(30);
    PressKey("KeyD");
    ASSERT_TRUE(Settle(1));
    EXPECT_TRUE(PickButton(1)->IsInteractable());
}

// Once both players are ready the click blocker and then the curtain cover the scene: the
// arrows, the pick keys and Escape no longer reach the rows or the back button behind them.
TEST_F(SelectionKeysTest, KeysBehindTheCurtainChangeNothing) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(Settle(2));
    PressKey("KeyS");
    PressKey("Enter");
    ASSERT_TRUE(Carousel(1)->playerReady && Carousel(2)->playerReady);
    const size_t mark = TraceMark();
    for (float wait : {0.1f, 0.9f}) { // under the blocker, then under the closing curtain
        Step(static_cast<int>(wait * 60));
        for (const char* key : {"KeyA", "KeyD", "ArrowLeft", "ArrowRight", "Escape"}) {
            PressKey(key);
        }
    }
    EXPECT_TRUE(Carousel(1)->playerReady);
    EXPECT_TRUE(Carousel(2)->playerReady);
    EXPECT_FALSE(TraceHas("PlayerNotReady", mark));
    EXPECT_FALSE(TraceHas("click Canvas/", mark));
    for (int i = 0; i < 300 && engine->ActiveSceneName() != "Level"; ++i) {
        Step();
    }
    EXPECT_EQ(engine->ActiveSceneName(), "Level");
}

} // namespace
} // namespace game::testing
